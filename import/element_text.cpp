#include "import/element_text.h"

#include "platform/codepage.h"
#include "platform/crt.h"

char16_t* utf8_to_wide(const char* text) {
    const int units = platform::multibyte_to_wide(platform::code_page::utf8, text, -1, nullptr, 0);
    if (units <= 0) return static_cast<char16_t*>(platform::crt_calloc(1, sizeof(char16_t)));
    auto* wide = static_cast<char16_t*>(platform::crt_calloc(static_cast<std::size_t>(units), sizeof(char16_t)));
    if (wide != nullptr) platform::multibyte_to_wide(platform::code_page::utf8, text, -1, wide, units);
    return wide;
}

uint32_t number_from_text(const char16_t* text) {
    const int base = text[0] == u'0' && text[1] == u'x' ? 16 : 10;
    return platform::crt_wcstoul(text, nullptr, base);
}

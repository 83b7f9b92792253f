#include "import/element_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/crt.h"

namespace {

bool is_ascii(const char* text, std::size_t length) {
    unsigned char any_bits = 0;
    for (std::size_t i = 0; i < length; ++i) any_bits |= static_cast<unsigned char>(text[i]);
    return (any_bits & 0x80) == 0;
}

}  // namespace

platform::heap_block<char16_t> utf8_to_wide(const char* text) {
    const int units = platform::multibyte_to_wide(platform::code_page::utf8, text, -1, nullptr, 0);
    const std::size_t size = units > 0 ? static_cast<std::size_t>(units) : 1;
    platform::heap_block<char16_t> wide(static_cast<char16_t*>(platform::crt_calloc(size, sizeof(char16_t))));
    if (wide != nullptr && units > 0) platform::multibyte_to_wide(platform::code_page::utf8, text, -1, wide.get(), units);
    return wide;
}

std::size_t write_utf8_as_wide(const char* text, std::size_t length, char16_t* out) {
    if (is_ascii(text, length)) {
        // Every ASCII byte is the one code unit of its character, in every conversion of UTF-8.
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
        return length;
    }
    const platform::heap_block<char16_t> wide = utf8_to_wide(text);
    if (wide == nullptr) throw std::bad_alloc();
    const std::size_t units = std::char_traits<char16_t>::length(wide.get());
    std::copy(wide.get(), wide.get() + units, out);
    return units;
}

void append_utf8_as_wide(std::u16string& out, const char* text) {
    const std::size_t length = std::strlen(text);
    const std::size_t start = out.size();
    out.resize(start + length);
    out.resize(start + write_utf8_as_wide(text, length, out.data() + start));
}

uint32_t number_from_text(const char16_t* text) {
    const int base = text[0] == u'0' && text[1] == u'x' ? 16 : 10;
    return platform::crt_wcstoul(text, nullptr, base);
}

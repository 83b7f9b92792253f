#include "export/wide_text.h"

#include <cstddef>

#include "platform/codepage.h"
#include "settings/vocabulary.h"

utf8_text wide_to_utf8(const char16_t* text) {
    std::size_t bytes = 0;
    return utf8_text(
        platform::multibyte_copy(platform::code_page::utf8, text, bytes, nullptr).release());
}

std::u16string decimal_text(uint32_t value) {
    char16_t digits[10];
    std::size_t start = sizeof digits / sizeof digits[0];
    do {
        digits[--start] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::u16string(digits + start, digits + sizeof digits / sizeof digits[0]);
}

std::u16string join_multi_string(const char16_t* list) {
    std::u16string joined;
    if (list == nullptr) return joined;
    for (const char16_t* item = list; *item != u'\0';) {
        if (item != list) joined += vocabulary::list_separator;
        const std::u16string_view text(item);
        joined.append(text);
        item += text.size() + 1;
    }
    return joined;
}

#include "tests/cli/printable_output.h"

namespace cli_test {

std::size_t utf8_sequence(const std::string& text, std::size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t smallest = 0;  // below it, the form is overlong
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string unprintable(const std::string& output) {
    const char32_t bidirectional[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                      0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    for (std::size_t at = 0; at < output.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(output, at, code);
        const std::string where = " at offset " + std::to_string(at);
        if (length == 0) return "a byte that is not well-formed UTF-8" + where;
        if ((code < 0x20 && code != '\n') || code == 0x7F) return "a control character" + where;
        if (code >= 0x80 && code <= 0x9F) return "a C1 control" + where;
        for (const char32_t b : bidirectional)
            if (code == b) return "a bidirectional control" + where;
        at += length;
    }
    return {};
}

}  // namespace cli_test

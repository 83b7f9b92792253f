#include "host/cli/utf16.h"

#include <climits>

#include "platform/codepage.h"

namespace cli {

std::string to_utf8(std::u16string_view text) {
    std::string out;
    append_utf8(text, out);
    return out;
}

void append_utf8(std::u16string_view text, std::string& out) {
    if (text.empty() || text.size() > INT_MAX / 3) return;
    // Most paths and names are ASCII, which is its own UTF-8: one pass instead of two.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
    const std::size_t start = out.size();
    if (ascii == text.size()) {
        out.resize(start + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) out[start + i] = static_cast<char>(text[i]);
        return;
    }
    const int units = static_cast<int>(text.size());
    const int bytes = platform::wide_to_multibyte(platform::code_page::utf8, text.data(), units,
                                                  nullptr, 0, nullptr);
    if (bytes <= 0) return;
    out.resize(start + static_cast<std::size_t>(bytes));
    if (platform::wide_to_multibyte(platform::code_page::utf8, text.data(), units,
                                    out.data() + start, bytes, nullptr) != bytes) {
        out.resize(start);
    }
}

std::optional<std::u16string> from_utf8(std::string_view text) {
    if (text.empty()) return std::u16string();
    if (text.size() > INT_MAX) return std::nullopt;
    const int bytes = static_cast<int>(text.size());
    const int units =
        platform::multibyte_to_wide(platform::code_page::utf8, text.data(), bytes, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(units), u'\0');
    if (platform::multibyte_to_wide(platform::code_page::utf8, text.data(), bytes, out.data(),
                                    units) != units) {
        return std::nullopt;
    }
    // Invalid sequences come back as U+FFFD; only a text that converts back unchanged is exact.
    if (to_utf8(out) != text) return std::nullopt;
    return out;
}

}  // namespace cli

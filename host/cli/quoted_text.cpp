#include "host/cli/quoted_text.h"

#include <cstdio>

namespace cli {
namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string quoted_text(std::string_view text) { return "\"" + escaped(text) + "\""; }

std::string quoted_excerpt(std::string_view text) {
    if (text.size() <= 64) return quoted_text(text);
    std::size_t cut = 60;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return "\"" + escaped(text.substr(0, cut)) + "...\"";
}

}  // namespace cli

#include "host/cli/json_text.h"

#include <cstdio>
#include <string_view>

#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Printable ASCII but the quote and the backslash: copied as it is.
bool is_plain(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t plain = 0;
        while (plain < rest.size() && is_plain(rest[plain])) ++plain;
        if (plain > 0) {
            out.append(rest.substr(0, plain));
            rest.remove_prefix(plain);
            continue;
        }
        const safe_text::utf8_character c = safe_text::first_character(rest);
        if (!c.valid) {
            out += replacement_character;
        } else if (c.code == '"' || c.code == '\\') {
            out += '\\';
            out += rest[0];
        } else if (safe_text::is_control_character(c.code)) {
            switch (c.code) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c.code));
                out += escape;
            }
            }
        } else {
            out.append(rest.substr(0, c.length));
        }
        rest.remove_prefix(c.length);
    }
    out += '"';
}

}  // namespace cli

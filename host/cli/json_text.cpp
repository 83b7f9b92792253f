#include "host/cli/json_text.h"

#include <cstdio>
#include <string_view>

#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    std::string_view rest = text;
    while (!rest.empty()) {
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
    return out + "\"";
}

}  // namespace cli

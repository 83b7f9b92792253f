#include "host/cli/json_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Neither a control nor part of a longer character: copied as it is, the quote and the
// backslash after a backslash.
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    // Put together in a small buffer first: most of a text is printable ASCII, a byte at a time.
    char buffer[256];
    std::size_t used = 0;
    const auto put = [&](std::string_view piece) {
        if (used + piece.size() > sizeof buffer) {
            out.append(buffer, used);
            used = 0;
        }
        if (piece.size() > sizeof buffer) {
            out.append(piece);
            return;
        }
        std::memcpy(buffer + used, piece.data(), piece.size());
        used += piece.size();
    };
    buffer[used++] = '"';
    std::string_view rest = text;
    while (!rest.empty()) {
        const char b = rest[0];
        if (is_printable_ascii(b)) {
            if (used + 2 > sizeof buffer) {
                out.append(buffer, used);
                used = 0;
            }
            if (b == '"' || b == '\\') buffer[used++] = '\\';
            buffer[used++] = b;
            rest.remove_prefix(1);
            continue;
        }
        const safe_text::utf8_character c = safe_text::first_character(rest);
        if (!c.valid) {
            put(replacement_character);
        } else if (safe_text::is_control_character(c.code)) {
            switch (c.code) {
            case '\b': put("\\b"); break;
            case '\f': put("\\f"); break;
            case '\n': put("\\n"); break;
            case '\r': put("\\r"); break;
            case '\t': put("\\t"); break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c.code));
                put(escape);
            }
            }
        } else {
            put(rest.substr(0, c.length));
        }
        rest.remove_prefix(c.length);
    }
    put("\"");
    out.append(buffer, used);
}

}  // namespace cli

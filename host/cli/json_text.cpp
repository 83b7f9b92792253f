#include "host/cli/json_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/cli/utf16.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t piece_size = 1 << 16;

// Neither a control nor part of a longer character: copied as it is, the quote and the
// backslash after a backslash.
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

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
            case '\b':
                put("\\b");
                break;
            case '\f':
                put("\\f");
                break;
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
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

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

json_stream& json_stream::operator<<(std::string_view text) {
    piece_.append(text);
    written();
    return *this;
}

json_stream& json_stream::operator<<(char c) {
    piece_ += c;
    written();
    return *this;
}

json_stream& json_stream::number(unsigned long value) { return *this << std::to_string(value); }

json_stream& json_stream::string(std::string_view text) {
    append_json_string(piece_, text);
    written();
    return *this;
}

json_stream& json_stream::string(std::u16string_view text) {
    utf8_.clear();
    append_utf8(text, utf8_);
    return string(utf8_);
}

void json_stream::flush() {
    out_.write(piece_.data(), static_cast<std::streamsize>(piece_.size()));
    piece_.clear();
}

void json_stream::written() {
    if (piece_.size() >= piece_size) flush();
}

}  // namespace cli

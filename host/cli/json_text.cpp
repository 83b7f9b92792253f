#include "host/cli/json_text.h"

#include <cstdio>
#include <string_view>

#include "host/cli/utf16.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t piece_size = 1 << 16;

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::string_view rest = text;
    while (!rest.empty()) {
        // Printable ASCII but the two escaped stands for itself, a run at a time.
        std::size_t plain = 0;
        while (plain < rest.size() && rest[plain] >= 0x20 && rest[plain] < 0x7F && rest[plain] != '"' &&
               rest[plain] != '\\')
            ++plain;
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

}  // namespace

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

#include "host/cli/json_text.h"

#include <charconv>
#include <string_view>

#include "host/cli/utf16.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// `text` as a JSON string, handed to `put` in pieces: runs of printable ASCII whole, each escape
// or other character on its own.
template <typename Put>
void write_json_string(std::string_view text, Put put) {
    put("\"");
    while (!text.empty()) {
        if (const std::size_t run = safe_text::printable_run(text, '"', '\\'); run > 0) {
            put(text.substr(0, run));
            text.remove_prefix(run);
            continue;
        }
        const char b = text[0];
        if (b == '"' || b == '\\') {
            const char escape[2] = {'\\', b};
            put(std::string_view(escape, 2));
            text.remove_prefix(1);
            continue;
        }
        const safe_text::utf8_character c = safe_text::first_character(text);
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
                constexpr char digits[] = "0123456789ABCDEF";
                const auto code = static_cast<unsigned>(c.code);
                const char escape[6] = {'\\',
                                        'u',
                                        digits[(code >> 12) & 0xF],
                                        digits[(code >> 8) & 0xF],
                                        digits[(code >> 4) & 0xF],
                                        digits[code & 0xF]};
                put(std::string_view(escape, sizeof escape));
            }
            }
        } else {
            put(text.substr(0, c.length));
        }
        text.remove_prefix(c.length);
    }
    put("\"");
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    write_json_string(text, [&out](std::string_view piece) { out.append(piece); });
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

json_stream::json_stream(std::ostream& out)
    : out_(out),
      block_(std::make_unique<char[]>(block_size)),
      next_(block_.get()),
      end_(block_.get() + block_size) {}

json_stream& json_stream::put_across(std::string_view text) {
    while (!text.empty()) {
        const std::size_t room = static_cast<std::size_t>(end_ - next_);
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(next_, text.data(), part);
        next_ += part;
        text.remove_prefix(part);
        if (next_ == end_) flush();
    }
    return *this;
}

json_stream& json_stream::number(std::uint64_t value) {
    char digits[20];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<std::size_t>(end.ptr - digits));
}

json_stream& json_stream::string(std::string_view text) {
    write_json_string(text, [this](std::string_view piece) { *this << piece; });
    return *this;
}

json_stream& json_stream::string(std::u16string_view text) {
    utf8_.clear();
    append_utf8(text, utf8_);
    return string(utf8_);
}

void json_stream::flush() {
    out_.write(block_.get(), next_ - block_.get());
    next_ = block_.get();
}

}  // namespace cli

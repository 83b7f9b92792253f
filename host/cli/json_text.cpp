#include "host/cli/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/cli/utf16.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";  // U+FFFD

// No byte of a text becomes more than six in its JSON string: a control byte is \u00NN.
constexpr std::size_t widest_escape = 6;
// How much of a text is escaped into the room asked for at once.
constexpr std::size_t text_piece = 4096;
constexpr std::size_t longest_character = 4;

// Whether each of the eight bytes of `word` is printable ASCII other than the quote and the
// backslash, and so copied as it is.
bool all_plain(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = ones * 0x80;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below_space | has_zero_byte(word ^ (ones * 0x7F)) |
            has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) == 0;
}

// The escape of one character that is not printable ASCII at `out`; returns its end.
char* escape_character(char* out, const safe_text::utf8_character& c, const char* at) {
    if (!c.valid) return std::copy_n(replacement_character, 3, out);
    if (!safe_text::is_control_character(c.code)) return std::copy_n(at, c.length, out);
    *out++ = '\\';
    switch (c.code) {
    case '\b':
        *out++ = 'b';
        return out;
    case '\f':
        *out++ = 'f';
        return out;
    case '\n':
        *out++ = 'n';
        return out;
    case '\r':
        *out++ = 'r';
        return out;
    case '\t':
        *out++ = 't';
        return out;
    default: {
        constexpr char digits[] = "0123456789ABCDEF";
        const auto code = static_cast<unsigned>(c.code);
        *out++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(code >> shift) & 0xF];
        return out;
    }
    }
}

// `text` as a JSON string, written into the room `sink` gives: sink.room(at, n) keeps what lies
// before `at` and returns where at least `n` more bytes may go; sink.done(at) keeps what lies
// before `at`. A long text goes in pieces, each with room for the longest it can become.
template <typename Sink>
void write_json_string(Sink& sink, std::string_view text) {
    const char* in = text.data();
    const char* const end = in + text.size();
    char* out = sink.room(nullptr, 1);
    *out++ = '"';
    while (in != end) {
        const std::size_t piece = std::min<std::size_t>(end - in, text_piece);
        // A character begun inside the piece may end up to three bytes after it.
        out = sink.room(out, widest_escape * (piece + longest_character - 1));
        const char* const piece_end = in + piece;
        while (in < piece_end) {
            if (piece_end - in >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in, sizeof word);
                if (all_plain(word)) {
                    std::memcpy(out, in, sizeof word);
                    in += sizeof word;
                    out += sizeof word;
                    continue;
                }
            }
            // The eight bytes one at a time, a character begun among them whole.
            const char* const stretch_end = in + std::min<std::ptrdiff_t>(piece_end - in, 8);
            while (in < stretch_end) {
                const auto b = static_cast<unsigned char>(*in);
                if (b >= 0x20 && b < 0x7F) {
                    if (b == '"' || b == '\\') *out++ = '\\';
                    *out++ = *in++;
                    continue;
                }
                const safe_text::utf8_character c = safe_text::first_character(
                    std::string_view(in, static_cast<std::size_t>(end - in)));
                out = escape_character(out, c, in);
                in += c.length;
            }
        }
    }
    out = sink.room(out, 1);
    *out++ = '"';
    sink.done(out);
}

// The room of a string: what the string holds past its size until done.
class string_sink {
public:
    explicit string_sink(std::string& out) : out_(out) {}
    char* room(char* at, std::size_t n) {
        const std::size_t kept = at == nullptr ? out_.size() : at - out_.data();
        out_.resize(kept + n);
        return out_.data() + kept;
    }
    void done(char* at) { out_.resize(at - out_.data()); }

private:
    std::string& out_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    string_sink sink(out);
    write_json_string(sink, text);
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

// The block itself, flushed first when the room asked for is not left.
struct json_stream::block_sink {
    json_stream& stream;
    char* room(char* at, std::size_t n) {
        if (at != nullptr) stream.next_ = at;
        if (n > static_cast<std::size_t>(stream.end_ - stream.next_)) stream.flush();
        return stream.next_;
    }
    void done(char* at) { stream.next_ = at; }
};

static_assert(json_stream::block_size >= widest_escape * (text_piece + longest_character),
              "a piece of text escaped fits in an empty block");

json_stream& json_stream::string(std::string_view text) {
    block_sink sink{*this};
    write_json_string(sink, text);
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

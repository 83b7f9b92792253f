// Text as a JSON string, for the command's JSON documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace cli {

// `text` quoted, with quotes and backslashes escaped and the characters a message spells as
// escapes (controls, C1 and bidirectional controls) as \uNNNN; each byte that is not part of
// well-formed UTF-8 becomes U+FFFD, so the string is valid UTF-8 whatever `text` holds.
std::string json_string(std::string_view text);
// The same, put after `out`.
void append_json_string(std::string& out, std::string_view text);

// A JSON document written as it is made into a block of its own, which goes to the stream each
// time it fills: a list of a million items needs neither a string of its own nor a stream call
// per item. flush() at the end writes the rest.
class json_stream {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 18;

    explicit json_stream(std::ostream& out);
    json_stream(const json_stream&) = delete;
    json_stream& operator=(const json_stream&) = delete;

    // Bytes as they are, JSON already.
    json_stream& operator<<(std::string_view text) {
        if (text.size() > static_cast<std::size_t>(end_ - next_)) return put_across(text);
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
        return *this;
    }
    json_stream& operator<<(char c) { return *this << std::string_view(&c, 1); }
    json_stream& number(std::uint64_t value);
    // A JSON string, as json_string makes it.
    json_stream& string(std::string_view text);
    // A JSON string of UTF-16 text, converted to UTF-8 first.
    json_stream& string(std::u16string_view text);
    void flush();

private:
    struct block_sink;  // where JSON strings are escaped into
    // Fills the block with what fits, writes it, and goes on with the rest.
    json_stream& put_across(std::string_view text);

    std::ostream& out_;
    std::unique_ptr<char[]> block_;
    char* next_;
    char* end_;
    std::string utf8_;  // the last UTF-16 text converted, reused
};

}  // namespace cli

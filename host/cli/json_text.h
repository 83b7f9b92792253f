// Text as a JSON string, for the command's JSON documents.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// `text` quoted, with quotes and backslashes escaped and the characters a message spells as
// escapes (controls, C1 and bidirectional controls) as \uNNNN; each byte that is not part of
// well-formed UTF-8 becomes U+FFFD, so the string is valid UTF-8 whatever `text` holds.
std::string json_string(std::string_view text);
// The same, put after `out`.
void append_json_string(std::string& out, std::string_view text);

// The items as a JSON array on one line, each written by `write`.
template <typename Item, typename Write>
std::string json_array(const std::vector<Item>& items, Write write) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + write(items[i]);
    return out + "]";
}

// A JSON document written as it is made, in pieces of some KiB: a list of a million items needs
// neither a string of its own nor a stream call per item. flush() at the end writes the rest.
class json_stream {
public:
    explicit json_stream(std::ostream& out) : out_(out) {}
    json_stream(const json_stream&) = delete;
    json_stream& operator=(const json_stream&) = delete;

    json_stream& operator<<(std::string_view text);
    json_stream& operator<<(char c);
    json_stream& number(unsigned long value);
    // A JSON string, as json_string makes it.
    json_stream& string(std::string_view text);
    // A JSON string of UTF-16 text, converted to UTF-8 first.
    json_stream& string(std::u16string_view text);
    void flush();

private:
    void written();
    std::ostream& out_;
    std::string piece_;
    std::string utf8_;  // the last UTF-16 text converted, reused
};

}  // namespace cli

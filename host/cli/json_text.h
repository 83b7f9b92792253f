// Text as a JSON string, for the command's JSON documents.
#pragma once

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

}  // namespace cli

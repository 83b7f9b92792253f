// UTF-8 (the command line, the terminal) and UTF-16 (the module and korvel) for the command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view text);
// The same, at the end of `out`: a buffer reused from item to item of a long list.
void append_utf8(std::u16string_view text, std::string& out);

// Empty when `text` is not well-formed UTF-8: a path that does not survive the trip would name
// another file than the one the user typed.
std::optional<std::u16string> from_utf8(std::string_view text);

}  // namespace cli

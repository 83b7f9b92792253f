// Texts of a document or of the settings, quoted for the command's messages: each message stays one
// line, and blanks at the ends of a value show.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// UTF-8 text in double quotes, control characters (tab and line feed among them) spelt \xNN.
std::string quoted_text(std::string_view text);

// The same for a text of the document; one longer than 64 bytes is cut to its first 60 or so,
// whole characters, and "...".
std::string quoted_excerpt(std::string_view text);

}  // namespace cli

// Text as a JSON string, for the command's JSON documents.
#pragma once

#include <string>

namespace cli {

// `text` (UTF-8) quoted, with quotes, backslashes and control characters escaped.
std::string json_string(const std::string& text);

}  // namespace cli

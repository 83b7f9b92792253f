// What the command says when standard input or output cannot be used for a document; each
// system's backend supplies only the reason its calls gave.
#pragma once

#include <string>

#include "text/quoted_text.h"

namespace cli::stream_messages {

inline constexpr char input_is_terminal[] =
    "standard input is a terminal; pipe or redirect the document into it";

// The start of a failure to make the private copy in `folder`; the reason follows.
inline std::string cannot_keep_copy_in(const std::string& folder) {
    return "cannot keep standard input in a file of its own in " +
           safe_text::quoted_text(folder, safe_text::quoting::bare) + ": ";
}

inline std::string cannot_read_input(const std::string& reason) {
    return "cannot read standard input (" + reason + ")";
}

inline std::string cannot_read_back(const std::string& reason) {
    return "cannot read the exported document back (" + reason + ")";
}

inline std::string cannot_write_output(const std::string& reason) {
    return "cannot write the exported document to standard output (" + reason + ")";
}

}  // namespace cli::stream_messages

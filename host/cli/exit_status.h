// The command's exit statuses, one meaning each, so that scripts can tell an import that would
// change the settings from one that finds them in sync, and a document with warnings from one
// that would be refused.
#pragma once

namespace cli::exit_status {

inline constexpr int success = 0;
inline constexpr int failed = 1;
inline constexpr int usage = 2;
// A dry run that found settings the import would change; 0 stays "nothing would change".
inline constexpr int would_change = 3;
// check: the document has warnings (and perhaps notes) but no error; 0 allows notes. A check
// that did its work has statuses of its own beside 1, which stays "the command could not do what
// it was asked" (for check: the current settings cannot be read).
inline constexpr int check_warnings = 4;
// check: the import would refuse the document.
inline constexpr int check_errors = 5;

}  // namespace cli::exit_status

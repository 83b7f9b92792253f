// The command's exit statuses, one meaning each, so that scripts can tell an import that would
// change the settings from one that finds them in sync.
#pragma once

namespace cli::exit_status {

inline constexpr int success = 0;
inline constexpr int failed = 1;
inline constexpr int usage = 2;
// A dry run that found settings the import would change; 0 stays "nothing would change".
inline constexpr int would_change = 3;

}  // namespace cli::exit_status

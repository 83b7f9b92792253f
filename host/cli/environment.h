// The process environment, as UTF-8; one file per system.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Empty when the variable is not set.
std::optional<std::string> environment_variable(const char* name);
bool set_environment_variable(const char* name, const std::string& value);
bool unset_environment_variable(const char* name);

// The user's home directory (UTF-8): $HOME, else the system's record of the user. Empty when
// neither gives one.
std::string home_directory();

}  // namespace cli

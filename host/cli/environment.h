// The process environment, as UTF-8; one file per system.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Empty when the variable is not set.
std::optional<std::string> environment_variable(const char* name);
bool set_environment_variable(const char* name, const std::string& value);
bool unset_environment_variable(const char* name);

}  // namespace cli

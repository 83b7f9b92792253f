// The process environment: only the registry stand-in reads a variable, so only Linux sets one.
// The value is UTF-8.
#pragma once

#include <string>

namespace cli {

bool set_environment_variable(const char* name, const std::string& value);

}  // namespace cli

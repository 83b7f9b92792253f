#include <cstdlib>

#include "host/cli/environment.h"

namespace cli {

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool set_environment_variable(const char* name, const std::string& value) {
    return setenv(name, value.c_str(), 1) == 0;
}

bool unset_environment_variable(const char* name) { return unsetenv(name) == 0; }

}  // namespace cli

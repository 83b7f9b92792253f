#include <pwd.h>
#include <unistd.h>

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

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace cli

#include "host/cli/registry_file.h"

#include <filesystem>
#include <optional>

#include "host/cli/environment.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// A set but empty variable counts as unset, as a relative XDG_STATE_HOME does.
std::optional<std::string> usable_variable(const char* name) {
    std::optional<std::string> value = environment_variable(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string registry_file_location() {
    if (std::optional<std::string> file = usable_variable(registry_variable)) return *file;
    const fs::path leaf = fs::path("cloudscan-config") / "registry.txt";
    if (std::optional<std::string> state = usable_variable("XDG_STATE_HOME")) {
        if (fs::u8path(*state).is_absolute()) return (fs::u8path(*state) / leaf).u8string();
    }
    const std::string home = home_directory();
    if (home.empty()) return {};
    return (fs::u8path(home) / ".local" / "state" / leaf).u8string();
}

}  // namespace cli

#include "host/cli/registry_file.h"

#include <filesystem>
#include <random>
#include <system_error>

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

std::unique_ptr<scratch_registry> scratch_registry::create(std::string& error) {
    const std::string real = registry_file_location();
    if (real.empty()) {
        error = "cannot tell where the registry file is: set CLOUDSCAN_REGISTRY or use --registry";
        return nullptr;
    }

    std::error_code failure;
    const fs::path temporary = fs::temp_directory_path(failure);
    if (failure) {
        error = "no temporary directory for the dry run: " + failure.message();
        return nullptr;
    }
    // A new directory of our own: whatever the registry writes beside its file stays in it.
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path directory;
    for (int attempt = 0; directory.empty() && attempt < 100; ++attempt) {
        const fs::path candidate =
            temporary / ("cloudscan-config-dry-run-" + std::to_string(random()));
        if (fs::create_directory(candidate, failure)) directory = candidate;
        if (failure) break;
    }
    if (directory.empty()) {
        error = "cannot create a directory for the dry run in " + temporary.u8string() +
                (failure ? ": " + failure.message() : "");
        return nullptr;
    }
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, failure);

    const fs::path copy = directory / "registry.txt";
    const fs::path source = fs::u8path(real);
    failure.clear();
    if (fs::exists(source, failure)) {
        fs::copy_file(source, copy, failure);
    }
    // A registry file that does not exist yet has no keys; the copy then starts without a file.
    if (failure) {
        error = "cannot copy the registry file " + real + " for the dry run: " + failure.message();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
        return nullptr;
    }

    std::optional<std::string> saved = environment_variable(registry_variable);
    set_environment_variable(registry_variable, copy.u8string());
    return std::unique_ptr<scratch_registry>(
        new scratch_registry(directory.u8string(), copy.u8string(), std::move(saved)));
}

scratch_registry::~scratch_registry() {
    if (saved_) {
        set_environment_variable(registry_variable, *saved_);
    } else {
        unset_environment_variable(registry_variable);
    }
    std::error_code ignored;
    fs::remove_all(fs::u8path(directory_), ignored);
}

}  // namespace cli

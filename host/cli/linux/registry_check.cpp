#include "host/cli/registry_check.h"

#include <filesystem>
#include <system_error>

#include "platform/registry.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string shown(const std::string& file) {
    return safe_text::quoted_text(file, safe_text::quoting::bare);
}

// The nearest directory at or above `file`'s own that exists: where the stand-in would create the
// missing ones.
fs::path nearest_existing_directory(const fs::path& file) {
    std::error_code ignored;
    fs::path directory = file.parent_path();
    while (!directory.empty() && !fs::exists(directory, ignored)) {
        const fs::path parent = directory.parent_path();
        if (parent == directory) break;
        directory = parent;
    }
    return directory.empty() ? fs::path(".") : directory;
}

}  // namespace

std::optional<std::string> registry_option_problem(const std::string& file) {
    const fs::path directory = fs::u8path(file).parent_path();
    if (directory.empty()) return std::nullopt;  // the working directory
    std::error_code failure;
    const fs::file_status status = fs::status(directory, failure);
    if (status.type() == fs::file_type::not_found) {
        return "--registry " + shown(file) + ": the directory " + shown(directory.u8string()) +
               " does not exist";
    }
    if (failure)
        return "--registry " + shown(file) + ": " + shown(directory.u8string()) + ": " +
               failure.message();
    if (!fs::is_directory(status)) {
        return "--registry " + shown(file) + ": " + shown(directory.u8string()) +
               " is not a directory";
    }
    return std::nullopt;
}

std::optional<std::string> registry_write_problem(const std::string& file) {
    // The stand-in answers as it will answer the import, which opens the settings key for
    // writing: the root key itself, opened that way, asks the same question and changes nothing.
    HKEY key = nullptr;
    const int32_t status = platform::reg_open_key(platform::local_machine_key(), u"",
                                                  platform::key_read | platform::key_write, &key);
    if (status == platform::status::success) {
        platform::reg_close_key(key);
        return std::nullopt;
    }
    if (status != platform::status::access_denied) {
        return "the import would fail: the registry cannot open " + shown(file) +
               " for writing (status " + std::to_string(status) + ")";
    }
    std::string problem = "the import would fail: " + shown(file) + " is not writable by this user";
    std::error_code ignored;
    if (!fs::exists(fs::u8path(file), ignored)) {
        problem += " (it does not exist yet, and this user may not create it in " +
                   shown(nearest_existing_directory(fs::u8path(file)).u8string()) + ")";
    }
    return problem;
}

}  // namespace cli

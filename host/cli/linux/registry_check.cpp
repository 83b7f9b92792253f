#include "host/cli/registry_check.h"

#include <sys/stat.h>

#include <cerrno>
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

// What std::filesystem's parent_path gives: all before the last step and the slashes before it,
// "/" for a step in the root, empty for a bare name. Without std::filesystem, whose first use
// costs a small command more than this check.
std::string directory_part(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    const std::size_t end = file.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : file.substr(0, end + 1);
}

}  // namespace

std::optional<std::string> registry_option_problem(const std::string& file) {
    const std::string directory = directory_part(file);
    if (directory.empty()) return std::nullopt;  // the working directory
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return "--registry " + shown(file) + ": the directory " + shown(directory) +
                   " does not exist";
        }
        return "--registry " + shown(file) + ": " + shown(directory) + ": " +
               std::generic_category().message(error);
    }
    if (!S_ISDIR(status.st_mode))
        return "--registry " + shown(file) + ": " + shown(directory) + " is not a directory";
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

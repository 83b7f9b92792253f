#include "host/registry/file_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/status.h"

namespace registry {
namespace {

constexpr const char* file_below_state_home = "/cloudscan-config/registry.txt";
constexpr int most_links_followed = 40;  // as the kernel's own limit

bool writable(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

std::string registry_file_path() {
    if (const char* chosen = std::getenv(registry_file_variable); chosen != nullptr && *chosen)
        return chosen;
    // XDG: a relative XDG_STATE_HOME is invalid and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::string(state) + file_below_state_home;
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable) {
        home = variable;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir && *found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    return home + "/.local/state" + file_below_state_home;
}

std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < most_links_followed; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
        const std::string link(target, static_cast<std::size_t>(length));
        current = link.front() == '/' ? link : directory_of(current) + '/' + link;
    }
    return {};
}

bool may_write(const std::string& target) {
    if (target.empty()) return false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!writable(target, W_OK)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The replacement is created in the directory and renamed there.
    for (std::string directory = directory_of(target);; directory = directory_of(directory)) {
        if (::stat(directory.c_str(), &info) == 0)
            return S_ISDIR(info.st_mode) && writable(directory, W_OK | X_OK);
        if (errno != ENOENT || directory == "/" || directory == ".") return false;
    }
}

int make_directories(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = directory_of(directory);
    if (parent != directory)
        if (const int error = make_directories(parent)) return error;
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

int32_t status_of_errno(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? platform::status::access_denied
                                                                 : platform::status::io_failed;
}

}  // namespace registry

#include "platform/linux/registry/file_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/opened_file.h"
#include "platform/status.h"

namespace registry {
namespace {

constexpr const char* file_below_state_home = "/cloudscan-config/registry.txt";
constexpr int most_attempts = 8;
// Non-blocking, so that opening a FIFO cannot hang; nothing but a regular file is read.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A link the kernel refuses to follow for anyone but its owner (protected_symlinks): another
// user's, in a shared sticky directory not of hers.
bool followed_by_nobody(const struct stat& link, const std::string& directory) {
    struct stat holder {};
    return ::stat(directory.c_str(), &holder) == 0 && platform::shared_sticky(holder) &&
           link.st_uid != ::geteuid() && link.st_uid != holder.st_uid;
}

int32_t moved(problem& why, const std::string& object) {
    why.what = cause::moved;
    why.object = object;
    return platform::status::io_failed;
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

int32_t located_file::locate(const std::string& path, purpose use, located_file& found,
                             problem& why) {
    // Another writer's rename between the opening and the look at the directory is no move of
    // the file's: opened again, it is found in place.
    int32_t status = platform::status::success;
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        why = problem();
        status = locate_once(path, use, found, why);
        if (why.what != cause::moved) break;
    }
    return status;
}

int32_t located_file::locate_once(const std::string& path, purpose use, located_file& found,
                                  problem& why) {
    found = located_file();
    found.directory_path_ = directory_of(path);
    found.name_ = file_name_of(path);
    found.file_.reset(::open(path.c_str(), read_flags));
    if (!found.file_.valid()) {
        const int error = errno;
        struct stat link {};
        const bool is_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (error == ENOENT && is_link && use == purpose::update) {
            // A link to a file not there yet: the kernel creates it, empty, where the link leads.
            found.file_.reset(::open(path.c_str(), read_flags | O_CREAT, 0666));
            if (!found.file_.valid()) return system_failure(why, errno, path);
        } else if (error == ENOENT) {
            found.directory_.reset(
                ::open(found.directory_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (found.directory_.valid()) return platform::status::success;
            if (errno != ENOENT) return system_failure(why, errno, found.directory_path_);
            found.directory_missing_ = true;
            return platform::status::success;
        } else if (error == EACCES && is_link && followed_by_nobody(link, found.directory_path_)) {
            why.what = cause::foreign_link;
            why.owner = link.st_uid;
            why.object = path;
            return platform::status::access_denied;
        } else {
            return system_failure(why, error, path);
        }
    }
    if (::fstat(found.file_.get(), &found.info_) != 0) return system_failure(why, errno, path);
    if (!S_ISREG(found.info_.st_mode)) {
        why.what = cause::not_regular;
        why.file_type = found.info_.st_mode & S_IFMT;
        why.object = path;
        return platform::status::corrupt;
    }
    // The path's own directory, or (through a link) the one the kernel found the file in.
    platform::file_place place;
    if (!platform::find_place(found.file_.get(), found.info_, path, place)) return moved(why, path);
    found.directory_ = std::move(place.directory);
    found.directory_path_ = std::move(place.directory_path);
    found.name_ = std::move(place.name);
    return found.accept(path, why);
}

int32_t located_file::reopen(problem& why) {
    const std::string shown = directory_path_ + "/" + name_;
    file_.reset(::openat(directory_.get(), name_.c_str(), read_flags | O_NOFOLLOW));
    if (!file_.valid()) {
        if (errno == ENOENT) return platform::status::success;
        if (errno == ELOOP) return moved(why, shown);
        return system_failure(why, errno, shown);
    }
    return accept(shown, why);
}

int32_t located_file::accept(const std::string& shown, problem& why) {
    if (::fstat(file_.get(), &info_) != 0) return system_failure(why, errno, shown);
    why.object = shown;
    if (!S_ISREG(info_.st_mode)) {
        why.what = cause::not_regular;
        why.file_type = info_.st_mode & S_IFMT;
        return platform::status::corrupt;
    }
    if (info_.st_size > largest_registry_file) {
        why.what = cause::too_large;
        return platform::status::corrupt;
    }
    struct stat holder {};
    if (::fstat(directory_.get(), &holder) != 0) return system_failure(why, errno, directory_path_);
    if (platform::planted_in_shared_directory(info_, holder)) {
        why.what = cause::foreign_owner;
        why.owner = info_.st_uid;
        return platform::status::access_denied;
    }
    why.object.clear();
    return platform::status::success;
}

bool located_file::may_write() const {
    if (directory_missing_) {
        // The directories are made, and the file created, in the nearest existing one.
        for (std::string directory = directory_of(directory_path_);;
             directory = directory_of(directory)) {
            struct stat info {};
            if (::stat(directory.c_str(), &info) == 0)
                return S_ISDIR(info.st_mode) &&
                       ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
            if (errno != ENOENT || directory == "/" || directory == ".") return false;
        }
    }
    if (!directory_.valid()) return false;
    if (exists() &&
        ::faccessat(directory_.get(), name_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The replacement is created in the directory and renamed there.
    return ::faccessat(directory_.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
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

int32_t system_failure(problem& why, int error, const std::string& object) {
    why.what = cause::system;
    why.system_error = error;
    why.object = object;
    return status_of_errno(error);
}

}  // namespace registry

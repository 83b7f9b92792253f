#include "host/registry/store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/registry/status.h"
#include "host/registry/text_format.h"

namespace registry {
namespace {

constexpr const char* file_below_state_home = "/cloudscan-config/registry.txt";

class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a failing close (a late write error) is seen.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int32_t status_of(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? status_access_denied
                                                                 : status_io_failed;
}

bool take_lock(int fd, int operation) {
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

std::string lock_path(const std::string& path) { return path + ".lock"; }

// One line on stderr per broken state of a file, not one per operation: a caller making many
// calls against the same broken file hears about it once.
void report_broken(const std::string& path, const struct stat& info, const parse_error& error) {
    static std::mutex guard;
    static std::string last_reported;
    const std::string identity = path + '\n' + std::to_string(info.st_dev) + ':' +
                                 std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) +
                                 ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
                                 std::to_string(info.st_mtim.tv_nsec);
    std::lock_guard<std::mutex> hold(guard);
    if (identity == last_reported) return;
    last_reported = identity;
    std::fprintf(stderr, "%s:%zu: registry file cannot be parsed: %s; it is left unchanged\n",
                 path.c_str(), error.line, error.reason.c_str());
}

enum class load_result { ok, unreadable, broken };

// Reads and parses the file into `root`; a missing file is an empty registry.
load_result load(const std::string& path, key& root, int& error) {
    descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return error == ENOENT ? load_result::ok : load_result::unreadable;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = errno;
        return load_result::unreadable;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return load_result::unreadable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    parse_error problem;
    if (!parse_text(text, root, problem)) {
        report_broken(path, info, problem);
        root = key{};
        return load_result::broken;
    }
    return load_result::ok;
}

// mkdir -p, private to the user as XDG asks of state directories. 0 or an errno.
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

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The new contents go to a temporary file beside the old one, reach the disk, and replace it
// in one rename: a reader sees the old file or the new one, never a part.
int32_t replace_file(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    const std::string temporary = path + ".tmp." + std::to_string(::getpid()) + '.' +
                                  std::to_string(serial.fetch_add(1));
    descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) return status_of(errno);
    struct stat info {};
    // The file keeps its permission bits; a new one gets 0666 less the umask.
    if (::stat(path.c_str(), &info) == 0) (void)::fchmod(fd.get(), info.st_mode & 07777);
    if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0 || !fd.close() ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return status_of(error);
    }
    // The rename itself reaches the disk with the directory; not every file system can say so.
    descriptor directory(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) (void)::fsync(directory.get());
    return status_success;
}

bool writable(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

std::string registry_file_path() {
    if (const char* chosen = std::getenv("CLOUDSCAN_REGISTRY"); chosen != nullptr && *chosen)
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

bool may_write(const std::string& path) {
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!writable(path, W_OK)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The replacement is created in the directory and renamed there.
    for (std::string directory = directory_of(path);; directory = directory_of(directory)) {
        if (::stat(directory.c_str(), &info) == 0)
            return S_ISDIR(info.st_mode) && writable(directory, W_OK | X_OK);
        if (errno != ENOENT || directory == "/" || directory == ".") return false;
    }
}

int32_t read_registry(const std::string& path, const std::function<int32_t(const key& root)>& read) {
    key root;
    if (!path.empty()) {
        // Without a lock file no writer has run yet; the rename keeps an unlocked read whole too.
        descriptor lock(::open(lock_path(path).c_str(), O_RDONLY | O_CLOEXEC));
        if (lock.valid()) take_lock(lock.get(), LOCK_SH);
        int error = 0;
        load(path, root, error);
    }
    return read(root);
}

int32_t change_registry(const std::string& path,
                        const std::function<int32_t(key& root, bool& changed)>& change) {
    if (path.empty()) return status_io_failed;
    if (!may_write(path)) return status_access_denied;
    if (const int error = make_directories(directory_of(path))) return status_of(error);
    descriptor lock(::open(lock_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!lock.valid()) return status_of(errno);
    if (!take_lock(lock.get(), LOCK_EX)) return status_io_failed;
    // Checked again under the lock: the file may have changed hands since.
    if (!may_write(path)) return status_access_denied;
    key root;
    int error = 0;
    switch (load(path, root, error)) {
        case load_result::ok:
            break;
        case load_result::unreadable:
            return status_of(error);
        case load_result::broken:
            return status_corrupt;
    }
    bool changed = false;
    const int32_t status = change(root, changed);
    if (status != status_success || !changed) return status;
    return replace_file(path, format_text(root));
}

}  // namespace registry

// Files on POSIX: the replacement is a temporary file beside the target, fsync'd and renamed.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/faults.h"

namespace platform {
namespace {

struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0) ::close(fd);
    }
};

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// The stream's writes go through here, so a failing write can be injected at the seam.
ssize_t write_cookie(void* cookie, const char* data, size_t size) {
    if (fault_injected(fault_point::file_write)) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = *static_cast<int*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int close_cookie(void*) { return 0; }  // the descriptor is closed by its owner

// The file a path finally names, symbolic links followed; the path itself when it names nothing.
std::string resolve_target(const char* path) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) != nullptr) return resolved;
    return path;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool read_whole_file(const char* path, std::string& contents) {
    fd_closer file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    contents.clear();
    contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

bool replace_file(const char* path, const std::function<bool(std::FILE* stream)>& write) {
    const std::string target = resolve_target(path);
    struct stat original;
    if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return false;
    // Renaming needs only the directory's permission; the file's own must be honoured too.
    if (::access(target.c_str(), W_OK) != 0) return false;

    std::string temporary = directory_of(target) + "/.cloudscan-XXXXXX";
    fd_closer file{::mkstemp(temporary.data())};
    if (file.fd < 0) return false;
    bool written = false;
    {
        cookie_io_functions_t functions{nullptr, write_cookie, nullptr, close_cookie};
        std::unique_ptr<std::FILE, stream_closer> stream(fopencookie(&file.fd, "w", functions));
        if (stream) {
            written = write(stream.get()) && std::ferror(stream.get()) == 0 &&
                      std::fflush(stream.get()) == 0;
            written = std::fclose(stream.release()) == 0 && written;
        }
    }
    written = written && !fault_injected(fault_point::file_flush) &&
              ::fchmod(file.fd, original.st_mode & 07777) == 0 && ::fsync(file.fd) == 0;
    const int fd = file.fd;
    file.fd = -1;
    written = ::close(fd) == 0 && written;
    if (written && !fault_injected(fault_point::file_rename) &&
        ::rename(temporary.c_str(), target.c_str()) == 0) {
        // Make the rename itself durable.
        fd_closer directory{::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (directory.fd >= 0) ::fsync(directory.fd);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace platform

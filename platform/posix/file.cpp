// Files on POSIX: the replacement is a temporary file beside the target, synced to disk and
// renamed over it.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/faults.h"

namespace platform {
namespace {

class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result: a failed close can mean lost data.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The temporary file is removed on every way out unless it was renamed into place.
class temporary_name {
public:
    explicit temporary_name(std::string name) : name_(std::move(name)) {}
    ~temporary_name() {
        if (!kept_) ::unlink(name_.c_str());
    }
    temporary_name(const temporary_name&) = delete;
    temporary_name& operator=(const temporary_name&) = delete;
    char* data() { return name_.data(); }
    const char* c_str() const { return name_.c_str(); }
    void keep() { kept_ = true; }

private:
    std::string name_;
    bool kept_ = false;
};

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

struct malloc_deleter {
    void operator()(char* block) const { std::free(block); }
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

// The file a path finally names, every symbolic link followed; empty when it names nothing.
std::string resolve_target(const char* path) {
    std::unique_ptr<char, malloc_deleter> resolved(::realpath(path, nullptr));
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes the new contents into the open temporary file and makes them durable, with the
// original's owner, group and permission bits; false on the first failure.
bool fill_temporary(descriptor& file, const struct stat& original,
                    const std::function<bool(std::FILE* stream)>& write) {
    int fd = file.get();
    bool written = false;
    {
        const cookie_io_functions_t functions{nullptr, write_cookie, nullptr, close_cookie};
        std::unique_ptr<std::FILE, stream_closer> stream(::fopencookie(&fd, "w", functions));
        if (!stream) return false;
        written = write(stream.get()) && std::ferror(stream.get()) == 0 &&
                  std::fflush(stream.get()) == 0;
        written = std::fclose(stream.release()) == 0 && written;
    }
    if (!written) return false;
    // Who may read and write the file stays as it was. The owner goes first: changing it clears
    // set-user-ID and set-group-ID bits, which the mode then restores.
    struct stat created;
    if (::fstat(fd, &created) != 0) return false;
    if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0) {
        return false;
    }
    if (::fchmod(fd, original.st_mode & 07777) != 0) return false;
    if (fault_injected(fault_point::file_flush) || ::fsync(fd) != 0) return false;
    return file.close();
}

}  // namespace

bool read_whole_file(const char* path, std::string& contents) {
    // Non-blocking, so that a FIFO or device cannot hang the open; only a regular file is read.
    descriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return false;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Read straight into the string, sized from the file: one copy of the bytes, no staging
    // buffer. The spare capacity lets a caller pad the text without reallocating it. A file that
    // grows while it is read is followed to its end; one that shrinks is cut where reading ends.
    constexpr std::size_t spare = 16;
    std::string bytes;
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    bytes.reserve(size + spare);
    bytes.resize(size);
    std::size_t done = 0;
    char more[4096];
    for (;;) {
        // Once the stat size is filled, a small read finds the end (or what the file grew by).
        const bool filled = done == bytes.size();
        const ssize_t n = filled ? ::read(file.get(), more, sizeof more)
                                 : ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (filled) bytes.append(more, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    contents = std::move(bytes);
    return true;
}

bool replace_file(const char* path, const std::function<bool(std::FILE* stream)>& write) {
    const std::string target = resolve_target(path);
    if (target.empty()) return false;
    struct stat original;
    if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return false;
    // Renaming needs only the directory's permission; the file's own is honoured as well, for the
    // effective user as an in-place write would be.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

    const std::string directory = directory_of(target);
    temporary_name temporary(directory + "/.cloudscan-XXXXXX");
    descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return false;
    if (!fill_temporary(file, original, write)) return false;
    if (fault_injected(fault_point::file_rename) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        return false;
    }
    temporary.keep();
    // Make the rename itself durable; the file is already replaced, so a failure here is not one
    // of the replacement.
    descriptor directory_handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory_handle.get() >= 0) ::fsync(directory_handle.get());
    return true;
}

}  // namespace platform

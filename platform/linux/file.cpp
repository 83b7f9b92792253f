// Files on Linux: a file that is to be replaced is found once, when it is read; its
// directory stays open and every later step works relative to it. The replacement is an unnamed
// file in that directory, synced to disk, given a name and renamed over the original only once
// it is complete and the original's name still refers to the file that was read.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/faults.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/file_replacement.h"
#include "platform/linux/opened_file.h"
#include "platform/linux/path.h"

namespace platform {
namespace {

// errno as the seam's error kind: the one translation of this backend.
outcome errno_outcome(int error) {
    switch (error) {
    case 0:
        return outcome::failure(error_kind::other, 0);
    case ENOENT:
    case ENOTDIR:
        return outcome::failure(error_kind::not_found, error);
    case EACCES:
    case EPERM:
    case EROFS:
        return outcome::failure(error_kind::access_denied, error);
    case EISDIR:
        return outcome::failure(error_kind::is_directory, error);
    case ENOSPC:
    case EDQUOT:
        return outcome::failure(error_kind::no_space, error);
    case ENAMETOOLONG:
        return outcome::failure(error_kind::name_too_long, error);
    default:
        return outcome::failure(error_kind::other, error);
    }
}

outcome last_error() { return errno_outcome(errno); }

// A file that is gone, or another one in its place, is not the file that was read.
outcome not_the_file_read() { return errno_outcome(ENOENT); }

// What is not a regular file cannot be read as a document.
outcome not_a_regular_file(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? errno_outcome(EISDIR)
                                 : outcome::failure(error_kind::not_a_file, EINVAL);
}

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

// Reads the open regular file `info` describes into `contents`.
outcome read_descriptor(int fd, const struct stat& info, std::string& contents) {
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
        const ssize_t n = filled ? ::read(fd, more, sizeof more)
                                 : ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) break;
        if (filled) bytes.append(more, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    contents = std::move(bytes);
    return outcome::success();
}

// Non-blocking, so that a FIFO or device cannot hang the open; only a regular file is read.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr char temporary_prefix[] = ".cloudscan-";
// A temporary this old was left by a process killed between naming it and the rename: no save
// spends anywhere near as long between its last write and the rename.
constexpr time_t leftover_age_seconds = 600;

// Writes the new contents into the open temporary file through a stream whose writes pass the
// seam's fault point; the first failure is the outcome.
outcome write_temporary(int fd, const std::function<bool(std::FILE* stream)>& write) {
    int cookie_fd = fd;
    errno = 0;  // a write the caller abandons without a failing call has no code of its own
    const cookie_io_functions_t functions{nullptr, write_cookie, nullptr, close_cookie};
    std::unique_ptr<std::FILE, stream_closer> stream(::fopencookie(&cookie_fd, "w", functions));
    if (!stream) return last_error();
    bool written =
        write(stream.get()) && std::ferror(stream.get()) == 0 && std::fflush(stream.get()) == 0;
    const int write_error = errno;
    written = std::fclose(stream.release()) == 0 && written;
    if (!written) return errno_outcome(write_error != 0 ? write_error : errno);
    return outcome::success();
}

}  // namespace

// What the read resolved: the directory, opened, the file's name in it, and the file itself,
// kept open so that its identity (device and inode) cannot pass to another file meanwhile.
struct loaded_file::origin {
    descriptor directory;
    std::string name;
    descriptor file;
    struct stat identity;
    std::string directory_path;  // as the kernel found it, for messages

    // True when the name in the directory still refers to the file that was read, not to a
    // file, link or anything else put in its place.
    bool name_still_refers_to_file() const {
        struct stat now;
        return directory.get() >= 0 &&
               ::fstatat(directory.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               same_file(now, identity);
    }

    // What refuses the replacement before anything is written; `current` receives the file's
    // status as it is now.
    replacement_refusal refusal(struct stat& current) const;
};

loaded_file::loaded_file() = default;
loaded_file::~loaded_file() = default;

outcome read_whole_file(const char* path, std::string& contents) {
    descriptor file(::open(path, read_flags));
    if (file.get() < 0) return last_error();
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return last_error();
    if (!S_ISREG(info.st_mode)) return not_a_regular_file(info);
    return read_descriptor(file.get(), info, contents);
}

outcome loaded_file::read(const char* path, std::string& contents) {
    origin_.reset();
    auto found = std::make_unique<origin>();
    // The kernel follows every link on the way, with its link protections, as it does for cat.
    found->file.reset(::open(path, read_flags));
    if (found->file.get() < 0) return last_error();
    if (::fstat(found->file.get(), &found->identity) != 0) return last_error();
    if (!S_ISREG(found->identity.st_mode)) return not_a_regular_file(found->identity);
    const outcome read = read_descriptor(found->file.get(), found->identity, contents);
    if (!read) return read;
    // The directory the file is replaced in (see find_place). Without one the file can be read
    // but not replaced.
    file_place place;
    if (find_place(found->file.get(), found->identity, path, place)) {
        found->directory = std::move(place.directory);
        found->directory_path = std::move(place.directory_path);
        found->name = std::move(place.name);
    }
    origin_ = std::move(found);
    return outcome::success();
}

namespace {

replacement_refusal refused(replacement_refusal::reason why, outcome system) {
    replacement_refusal refusal;
    refusal.why = why;
    refusal.system = system;
    return refusal;
}

}  // namespace

replacement_refusal loaded_file::origin::refusal(struct stat& current) const {
    using reason = replacement_refusal::reason;
    if (!name_still_refers_to_file())
        return refused(reason::not_the_file_read, not_the_file_read());
    if (::fstat(file.get(), &current) != 0) return refused(reason::other, last_error());
    // Another user's file in a directory where anyone may put files (/tmp) may have been put
    // there to have this process write it: refused, as the kernel refuses to create over it.
    struct stat holder;
    if (::fstat(directory.get(), &holder) != 0) return refused(reason::other, last_error());
    if (planted_in_shared_directory(current, holder)) {
        replacement_refusal refusal = refused(reason::planted, errno_outcome(EACCES));
        refusal.owner = current.st_uid;
        return refusal;
    }
    // A file that no one may write is read-only, to root as well, as Windows treats its
    // read-only files.
    if ((current.st_mode & 0222) == 0) return refused(reason::read_only, errno_outcome(EACCES));
    // Renaming needs only the directory's permission; the file's own is honoured as well, for the
    // effective user as an in-place write would be.
    if (::faccessat(directory.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        const outcome denied = last_error();
        return refused(
            denied.kind == error_kind::access_denied ? reason::not_writable : reason::other,
            denied);
    }
    // The replacement is created in the directory before it takes the file's name.
    if (::faccessat(directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const outcome denied = last_error();
        replacement_refusal refusal = refused(
            denied.kind == error_kind::access_denied ? reason::directory_closed : reason::other,
            denied);
        refusal.directory = directory_path;
        return refusal;
    }
    return {};
}

replacement_refusal loaded_file::check_replacement() const {
    if (!origin_)
        return refused(replacement_refusal::reason::not_the_file_read, not_the_file_read());
    struct stat current;
    return origin_->refusal(current);
}

outcome loaded_file::replace(const std::function<bool(std::FILE* stream)>& write) {
    if (!origin_) return not_the_file_read();
    // Owner, group and mode as they are now, not as they were when the file was read.
    struct stat current;
    if (const replacement_refusal refusal = origin_->refusal(current)) return refusal.system;
    const int directory = origin_->directory.get();

    remove_temporaries(directory, temporary_prefix, leftover_age_seconds);
    file_replacement temporary(directory, temporary_prefix);
    if (const int error = temporary.create()) return errno_outcome(error);
    if (const outcome written = write_temporary(temporary.fd(), write); !written) return written;
    // Who may read and write the file stays as it was.
    if (const int error = temporary.settle(&current, current.st_mode)) return errno_outcome(error);
    // Just before the rename the name must still refer to the file that was read.
    const int renamed = temporary.rename_over(
        origin_->name.c_str(), [this] { return origin_->name_still_refers_to_file(); });
    if (renamed == ESTALE) return not_the_file_read();
    if (renamed != 0) return errno_outcome(renamed);
    return outcome::success();
}

}  // namespace platform

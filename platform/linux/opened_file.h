// What the kernel says of a file it opened, and whose it may be; shared by the Linux backend, the
// registry stand-in and the command, which all open files the same way: through the kernel, with
// its link protections, and from the descriptor on.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/linux/descriptor.h"
#include "platform/linux/path.h"

namespace platform {

// The name the kernel keeps for a file it opened: its own answer, not a resolution of ours.
// Empty when it gives none (no /proc, or a file with no name left).
inline std::string kernel_path(int fd) {
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(handle.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/')
        return {};
    return std::string(target, static_cast<std::size_t>(length));
}

inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a file that `path` opened (`file`, its status `info`) lies: the directory, opened only to
// look things up by, and the file's name there. The path's own directory when its name there is
// the file, else (the path led through a link) the one the kernel found the file in. False when
// neither names it: the file moved meanwhile, or the kernel gives no name.
struct file_place {
    descriptor directory;
    std::string directory_path;
    std::string name;
};
inline bool find_place(int file, const struct stat& info, const std::string& path,
                       file_place& place) {
    const auto names_file = [&info](const file_place& candidate) {
        struct stat named {};
        return candidate.directory.valid() &&
               ::fstatat(candidate.directory.get(), candidate.name.c_str(), &named,
                         AT_SYMLINK_NOFOLLOW) == 0 &&
               same_file(named, info);
    };
    for (const std::string& name : {path, kernel_path(file)}) {
        if (name.empty()) continue;
        place.directory_path = directory_of(name);
        place.name = file_name_of(name);
        place.directory.reset(
            ::open(place.directory_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (names_file(place)) return true;
    }
    return false;
}

// Anyone may put a file in a directory such as /tmp: writable by others, with the sticky bit.
inline bool shared_sticky(const struct stat& directory) {
    return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

// A file there that is neither this user's, nor the directory owner's, nor root's may have been
// put there for this process to use: the kernel refuses to create over such a file as well
// (protected_regular).
inline bool planted_in_shared_directory(const struct stat& file, const struct stat& directory) {
    return shared_sticky(directory) && file.st_uid != ::geteuid() &&
           file.st_uid != directory.st_uid && file.st_uid != 0;
}

}  // namespace platform

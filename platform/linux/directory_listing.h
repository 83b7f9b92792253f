// The entries of an open directory, read through a descriptor of their own, so that the caller's
// stays open and where it was; shared by the save's sweep of its temporaries and the command's of
// the copies of standard input that killed commands left.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace platform {

using directory_listing = std::unique_ptr<DIR, int (*)(DIR*)>;

// Null when the directory cannot be listed. ::dirfd of the listing names the directory for the
// *at calls on its entries.
inline directory_listing list_directory(int directory) {
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return directory_listing(nullptr, ::closedir);
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) ::close(listed);
    return directory_listing(entries, ::closedir);
}

}  // namespace platform

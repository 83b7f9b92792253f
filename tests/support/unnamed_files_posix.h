// Whether a directory's file system offers unnamed files (O_TMPFILE). The save uses them where it
// can; the tests of what they give ask first, and say so when the file system has none.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

inline bool offers_unnamed_files(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

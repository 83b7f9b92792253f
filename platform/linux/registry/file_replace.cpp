#include "platform/linux/registry/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/linux/descriptor.h"
#include "platform/linux/file_replacement.h"
#include "platform/linux/registry/file_location.h"
#include "platform/status.h"

namespace registry {
namespace {

// The temporaries of registry.txt are registry.txt.tmp.<24 hexadecimal digits>.
std::string temporary_prefix(const std::string& base) { return base + ".tmp."; }

// 0666 less the umask, read without changing it (umask() would, for every thread at once).
mode_t new_file_mode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned mask = 0;
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1)
            return static_cast<mode_t>(0666 & ~mask);
    }
    return 0600;  // no way to tell: the narrowest that still lets the owner write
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

}  // namespace

int32_t replace_registry_file(const located_file& at, const std::string& text) {
    const std::string& base = at.name();
    // Opened from the directory the file was found in, never by its path again.
    platform::descriptor directory(
        ::openat(at.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return status_of_errno(errno);
    struct stat replaced {};
    const bool exists =
        ::fstatat(directory.get(), base.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return status_of_errno(errno);
    if (exists && !S_ISREG(replaced.st_mode)) return platform::status::corrupt;

    platform::file_replacement temporary(directory.get(), temporary_prefix(base));
    if (const int error = temporary.create()) return status_of_errno(error);
    if (!write_all(temporary.fd(), text)) return status_of_errno(errno);
    if (const int error = temporary.settle(exists ? &replaced : nullptr,
                                           exists ? replaced.st_mode : new_file_mode()))
        return status_of_errno(error);
    if (const int error = temporary.rename_over(base.c_str())) return status_of_errno(error);
    return platform::status::success;
}

void remove_stale_temporaries(const located_file& at) {
    platform::remove_temporaries(at.directory(), temporary_prefix(at.name()), 0);
}

}  // namespace registry

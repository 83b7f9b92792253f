#include "host/registry/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/registry/file_location.h"
#include "platform/status.h"

namespace registry {
namespace {

constexpr int most_attempts = 8;

// Read and write for each class of user the registry file lets write; the owner always.
mode_t lock_mode_for(mode_t registry_mode) {
    return static_cast<mode_t>(((registry_mode & 0222) | 0200) * 3);
}

// A lock file may be trusted when its owner is this process's user, root or the registry file's
// owner, or when the registry file lets its group or everyone write (then its owner may be one
// of those writers). Anyone else could have made it, in a shared directory, to hold it against us.
bool trusted_owner(uid_t owner, const struct stat* registry) {
    if (owner == ::geteuid() || owner == 0) return true;
    return registry != nullptr && (owner == registry->st_uid || (registry->st_mode & 0022) != 0);
}

// The lock file follows the registry file's owner, group and write permissions, where this
// process may change them; a failure leaves the lock as usable as it was.
void follow_registry_file(int fd, const struct stat& lock, const struct stat& registry) {
    const uid_t user = ::geteuid();
    if (user != 0 && user != lock.st_uid) return;
    if (lock.st_uid != registry.st_uid || lock.st_gid != registry.st_gid)
        if (::fchown(fd, registry.st_uid, registry.st_gid) != 0) return;
    if ((lock.st_mode & 07777) != lock_mode_for(registry.st_mode))
        if (::fchmod(fd, lock_mode_for(registry.st_mode)) != 0) return;
}

bool take(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

int32_t writer_lock::acquire(const std::string& target, std::unique_ptr<writer_lock>& lock) {
    const std::string lock_path = target + ".lock";
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        struct stat registry {};
        const bool registry_exists = ::stat(target.c_str(), &registry) == 0;
        // Never through a link: a planted one would have us create or lock another file.
        platform::descriptor fd(::open(lock_path.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd.valid()) {
            if (errno != ELOOP) return status_of_errno(errno);
            if (::unlink(lock_path.c_str()) != 0) return status_of_errno(errno);
            continue;
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) return status_of_errno(errno);
        if (!S_ISREG(opened.st_mode) || !trusted_owner(opened.st_uid, registry_exists ? &registry : nullptr)) {
            if (::unlink(lock_path.c_str()) != 0) return status_of_errno(errno);
            continue;
        }
        if (!take(fd.get())) return platform::status::io_failed;
        // The lock counts only while the name still leads to the file locked: one removed or
        // replaced meanwhile would let another writer lock a different file.
        struct stat named {};
        if (::lstat(lock_path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino)
            continue;
        if (registry_exists) follow_registry_file(fd.get(), opened, registry);
        lock.reset(new writer_lock(std::move(fd)));
        return platform::status::success;
    }
    return platform::status::io_failed;
}

}  // namespace registry

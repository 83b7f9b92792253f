#include "platform/linux/registry/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/status.h"

namespace registry {
namespace {

constexpr int most_attempts = 8;
constexpr auto told_after = std::chrono::seconds(1);
constexpr auto first_poll = std::chrono::milliseconds(5);
constexpr auto longest_poll = std::chrono::milliseconds(100);
constexpr int lock_flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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

// The process holding the flock on the file `lock`, as /proc/locks tells; 0 when it does not.
pid_t holder_of(const struct stat& lock) {
    std::ifstream locks("/proc/locks");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(lock.st_dev), minor(lock.st_dev),
                  static_cast<unsigned long long>(lock.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters' lines carry "->".
        std::istringstream fields(line);
        std::string number, type, advisory, access, file;
        long long process = 0;
        if (!(fields >> number >> type >> advisory >> access >> process >> file)) continue;
        if (type == "FLOCK" && access == "WRITE" && file == wanted)
            return static_cast<pid_t>(process);
    }
    return 0;
}

int32_t take(int fd, const struct stat& lock, const lock_wait& wait, const std::string& shown,
             problem& why) {
    const auto start = std::chrono::steady_clock::now();
    auto poll = first_poll;
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return platform::status::success;
        if (errno != EWOULDBLOCK && errno != EINTR) return system_failure(why, errno, shown);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!told && waited >= told_after && wait.waiting) {
            wait.waiting(holder_of(lock));
            told = true;
        }
        if (wait.limit_milliseconds >= 0 &&
            waited >= std::chrono::milliseconds(wait.limit_milliseconds)) {
            why.what = cause::lock_wait_ended;
            why.holder = holder_of(lock);
            why.object = shown;
            return platform::status::timeout;
        }
        std::this_thread::sleep_for(poll);
        poll = std::min(poll * 2, std::chrono::duration_cast<decltype(poll)>(longest_poll));
    }
}

// What stands at the lock's name and is no lock of ours goes, where this process may remove it.
bool removed(int directory, const std::string& name, const struct stat& found) {
    return ::unlinkat(directory, name.c_str(), S_ISDIR(found.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

int32_t planted(problem& why, const std::string& shown, const struct stat& found) {
    why.what = cause::planted_lock;
    why.object = shown;
    why.file_type = found.st_mode & S_IFMT;
    why.owner = found.st_uid;
    return platform::status::access_denied;
}

}  // namespace

int32_t writer_lock::acquire(const located_file& registry, const lock_wait& wait,
                             std::unique_ptr<writer_lock>& lock, problem& why) {
    const int directory = registry.directory();
    const std::string name = registry.name() + ".lock";
    const std::string shown = registry.directory_path() + "/" + name;
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        struct stat registry_now {};
        const bool registry_exists =
            ::fstatat(directory, registry.name().c_str(), &registry_now, AT_SYMLINK_NOFOLLOW) == 0;
        const struct stat* owner_rule = registry_exists ? &registry_now : nullptr;
        // Never through a link, and never creating over what is there: a planted object would
        // have us create or lock another file.
        platform::descriptor fd(::openat(directory, name.c_str(), lock_flags));
        if (!fd.valid() && errno == ENOENT) {
            fd.reset(::openat(directory, name.c_str(), lock_flags | O_CREAT | O_EXCL, 0600));
            if (!fd.valid() && errno == EEXIST) continue;
        }
        if (!fd.valid()) {
            const int error = errno;
            struct stat found {};
            if (::fstatat(directory, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
                return system_failure(why, error, shown);
            if (S_ISREG(found.st_mode) && trusted_owner(found.st_uid, owner_rule))
                return system_failure(why, error, shown);
            if (removed(directory, name, found)) continue;
            return planted(why, shown, found);
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) return system_failure(why, errno, shown);
        if (!S_ISREG(opened.st_mode) || !trusted_owner(opened.st_uid, owner_rule)) {
            if (removed(directory, name, opened)) continue;
            return planted(why, shown, opened);
        }
        if (const int32_t status = take(fd.get(), opened, wait, shown, why)) return status;
        // The lock counts only while the name still leads to the file locked: one removed or
        // replaced meanwhile would let another writer lock a different file.
        struct stat named {};
        if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            continue;
        if (registry_exists) follow_registry_file(fd.get(), opened, registry_now);
        lock.reset(new writer_lock(std::move(fd)));
        return platform::status::success;
    }
    why.what = cause::moved;
    why.object = shown;
    return platform::status::io_failed;
}

}  // namespace registry

#include "platform/linux/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/faults.h"
#include "platform/linux/directory_listing.h"

namespace platform {
namespace {

constexpr std::size_t random_bytes = 12;
constexpr int name_attempts = 100;  // a clash of 96 random bits is a name made on purpose

// A name no one can guess in advance, so none can be made ready to catch the new contents.
bool random_name(const std::string& prefix, std::string& name) {
    unsigned char bits[random_bytes];
    if (::getrandom(bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return false;
    static constexpr char digits[] = "0123456789abcdef";
    name = prefix;
    for (const unsigned char bit : bits) {
        name += digits[bit >> 4];
        name += digits[bit & 15];
    }
    return true;
}

bool is_temporary_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 2 * random_bytes ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

int failed() { return errno != 0 ? errno : EIO; }

}  // namespace

file_replacement::file_replacement(int directory, std::string prefix)
    : directory_(directory), prefix_(std::move(prefix)) {}

file_replacement::~file_replacement() {
    if (!name_.empty() && !renamed_) ::unlinkat(directory_, name_.c_str(), 0);
}

int file_replacement::create() {
    if (!fault_injected(fault_point::file_unnamed)) {
        file_.reset(::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (file_.valid()) return 0;
        // Only a file system (or kernel) without unnamed files gets a named one; any other
        // refusal (permission, space, a read-only file system) would refuse that too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failed();
    }
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        std::string name;
        if (!random_name(prefix_, name)) return failed();
        file_.reset(::openat(directory_, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file_.valid()) {
            name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return failed();
    }
    return EEXIST;
}

int file_replacement::settle(const struct stat* replaced, mode_t mode) {
    // The owner goes first: changing it clears set-user-ID and set-group-ID bits, which the mode
    // then restores.
    if (replaced != nullptr) {
        struct stat created {};
        if (::fstat(file_.get(), &created) != 0) return failed();
        if ((created.st_uid != replaced->st_uid || created.st_gid != replaced->st_gid) &&
            ::fchown(file_.get(), replaced->st_uid, replaced->st_gid) != 0)
            return failed();
    }
    if (::fchmod(file_.get(), mode & 07777) != 0) return failed();
    if (fault_injected(fault_point::file_flush)) return EIO;
    return ::fsync(file_.get()) == 0 ? 0 : failed();
}

int file_replacement::rename_over(const char* name, const std::function<bool()>& still_wanted) {
    if (fault_injected(fault_point::file_rename)) return EIO;
    if (name_.empty())
        if (const int error = link_unnamed()) return error;
    if (still_wanted && !still_wanted()) return ESTALE;
    if (::renameat(directory_, name_.c_str(), directory_, name) != 0) return failed();
    renamed_ = true;
    // The data is durable already; the descriptor goes, and the rename itself reaches the disk
    // with the directory (not every file system can say so: the file is replaced either way).
    file_.reset();
    const descriptor synced(::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.valid()) (void)::fsync(synced.get());
    return 0;
}

// Linking by the descriptor itself needs a capability; /proc's link to the open file serves
// everyone else.
int file_replacement::link_unnamed() {
    const std::string by_proc = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        std::string name;
        if (!random_name(prefix_, name)) return failed();
        if (::linkat(file_.get(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST && ::linkat(AT_FDCWD, by_proc.c_str(), directory_, name.c_str(),
                                         AT_SYMLINK_FOLLOW) == 0)) {
            name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return failed();
    }
    return EEXIST;
}

void remove_temporaries(int directory, const std::string& prefix, time_t older_than) {
    const directory_listing entries = list_directory(directory);
    if (!entries) return;
    const int listed = ::dirfd(entries.get());
    const time_t now = ::time(nullptr);
    while (const struct dirent* entry = ::readdir(entries.get())) {
        if (!is_temporary_name(entry->d_name, prefix)) continue;
        struct stat info {};
        if (::fstatat(listed, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        if (older_than > 0 &&
            (info.st_uid != ::geteuid() || info.st_nlink != 1 || now - info.st_mtime <= older_than))
            continue;
        (void)::unlinkat(listed, entry->d_name, 0);
    }
}

}  // namespace platform

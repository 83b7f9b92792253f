// Where the registry file is, and the file itself as the kernel resolved it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/linux/descriptor.h"
#include "platform/linux/path.h"
#include "platform/linux/registry/file_problem.h"

namespace registry {

using platform::directory_of;
using platform::file_name_of;

// The variable that names the registry file.
inline constexpr char registry_file_variable[] = "CLOUDSCAN_REGISTRY";

// $CLOUDSCAN_REGISTRY, else $XDG_STATE_HOME/cloudscan-config/registry.txt, else
// ~/.local/state/cloudscan-config/registry.txt; looked up at every call. Empty when there is no
// home directory to put it in.
std::string registry_file_path();

// The registry file opened once through the kernel, which follows every link on the way (so its
// link protections apply exactly as they do to cat), and what that opening found: the directory
// that holds the file (where its replacement and its lock go), the file's name there and the
// file itself. Every later step works from these descriptors, never from the path again.
class located_file {
public:
    enum class purpose {
        read,    // a missing file is an empty registry
        update,  // missing directories are made, and a link to a file not there yet creates it
    };

    // 0, or the status for `why`: corrupt (not a regular file, too large), access_denied,
    // io_failed.
    static int32_t locate(const std::string& path, purpose use, located_file& found, problem& why);

    // Opens the file anew by its name in the directory, never through a link: for the holder of
    // the writer lock, since another writer may have replaced it since.
    int32_t reopen(problem& why);

    bool exists() const { return file_.valid(); }
    int file() const { return file_.get(); }
    const struct stat& info() const { return info_; }
    int directory() const { return directory_.get(); }
    const std::string& name() const { return name_; }
    // The directory's path, for messages and the lock's name.
    const std::string& directory_path() const { return directory_path_; }
    // False when this process may not replace the file: the file or its directory is not
    // writable (for a directory not made yet, the nearest existing one).
    bool may_write() const;

private:
    static int32_t locate_once(const std::string& path, purpose use, located_file& found,
                               problem& why);
    // Takes the opened file if it is a regular file of a size a registry can have and not
    // another user's in a shared directory; `shown` names it in `why`.
    int32_t accept(const std::string& shown, problem& why);

    platform::descriptor directory_;
    std::string directory_path_;
    std::string name_;
    platform::descriptor file_;
    struct stat info_ {};
    bool directory_missing_ = false;
};

// mkdir -p, private to the user as XDG asks of state directories. 0 or an errno.
int make_directories(const std::string& directory);

// The Windows status for a failed system call: access_denied for a refusal, io_failed for
// anything else.
int32_t status_of_errno(int error);

// The status of `why`, which names `error` as a failed system call on `object`.
int32_t system_failure(problem& why, int error, const std::string& object);

}  // namespace registry

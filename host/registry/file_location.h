// Where the registry file is, what it finally names, and who may write it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/path.h"

namespace registry {

using platform::directory_of;
using platform::file_name_of;

// The variable that names the registry file.
inline constexpr char registry_file_variable[] = "CLOUDSCAN_REGISTRY";

// $CLOUDSCAN_REGISTRY, else $XDG_STATE_HOME/cloudscan-config/registry.txt, else
// ~/.local/state/cloudscan-config/registry.txt; looked up at every call. Empty when there is no
// home directory to put it in.
std::string registry_file_path();

// The file `path` names once every symbolic link in its last component is followed, whether or
// not that file exists yet: a registry file that is a link is read and replaced through it, and
// the link stays. Empty when the links loop or cannot be read.
std::string resolve_links(const std::string& path);

// False when this process may not write `target` (a path resolve_links gave): the file, or the
// directory that holds it (or would hold it, the nearest existing one when it does not exist
// yet), is not writable.
bool may_write(const std::string& target);

// mkdir -p, private to the user as XDG asks of state directories. 0 or an errno.
int make_directories(const std::string& directory);

// The Windows status for a failed system call: access_denied for a refusal, io_failed for
// anything else.
int32_t status_of_errno(int error);

}  // namespace registry

#include <fcntl.h>
#include <unistd.h>

#include "host/cli/file_access.h"

namespace cli {

// The effective user and group decide, as they do when the module opens the file.
bool may_access(const std::string& path, file_access access) {
    int mode = R_OK;
    if (access == file_access::write) mode = W_OK;
    if (access == file_access::create_in) mode = W_OK | X_OK;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace cli

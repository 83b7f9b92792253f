#include <io.h>

#include <optional>

#include "host/cli/file_access.h"
#include "host/cli/utf16.h"

namespace cli {

// The runtime's own test: the read-only attribute of a file. A directory always allows creating
// files as far as it can tell; the save itself then says otherwise.
bool may_access(const std::string& path, file_access access) {
    const std::optional<std::u16string> wide = from_utf8(path);
    if (!wide) return false;
    const int mode = access == file_access::read ? 4 : 2;
    return _waccess(reinterpret_cast<const wchar_t*>(wide->c_str()), mode) == 0;
}

}  // namespace cli

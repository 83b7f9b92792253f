// A Linux path split at its last slash; shared by the Linux backend and the registry stand-in.
#pragma once

#include <string>

namespace platform {

// The directory part: "." for a bare name, "/" for a name in the root.
inline std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What follows the last slash; the whole path when there is none.
inline std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform

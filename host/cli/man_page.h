// The manual page cloudscan-config(1), in the man macros of roff, made from the command's one
// description at build time.
#pragma once

#include <string>

namespace cli {

// The install's directories, as absolute paths, that the page's FILES name.
struct install_places {
    std::string libdir;
    std::string datadir;
    std::string docdir;
};

std::string man_page(const std::string& version, const install_places& places);

}  // namespace cli

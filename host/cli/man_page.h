// The manual page cloudscan-config(1), in the man macros of roff, made from the command's one
// description at build time.
#pragma once

#include <string>

namespace cli {

std::string man_page(const std::string& version);

}  // namespace cli

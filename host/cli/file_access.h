// Whether this user may read or write a file, or create files in a directory, as the system
// decides for the running process; one file per system.
#pragma once

#include <string>

namespace cli {

enum class file_access {
    read,       // open the file for reading
    write,      // open the file for writing
    create_in,  // create and rename files in the directory
};

// `path` is UTF-8.
bool may_access(const std::string& path, file_access access);

}  // namespace cli

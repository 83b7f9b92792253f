// The help the command prints, laid out for a terminal from the command's one description.
#pragma once

#include <string>

#include "host/cli/command_catalogue.h"

namespace cli {

// `cloudscan-config --help` and `cloudscan-config help`.
std::string general_help();

// `cloudscan-config help COMMAND` and `cloudscan-config COMMAND --help`.
std::string command_help(const catalogue::command_entry& command);

}  // namespace cli

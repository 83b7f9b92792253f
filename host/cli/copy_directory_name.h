// How the directory of a private copy of standard input is named, so that a later command can
// tell the ones a killed command left: "cloudscan-config-", the id of the process that made it,
// "-" and a random number.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace cli::copy_directory {

// What a system's listing is filtered by before `creator` reads the name.
inline constexpr char name_prefix[] = "cloudscan-config-";

// A directory no command holds, of a creator whose id is in use again, is left over once it has
// been untouched for this long.
inline constexpr std::time_t leftover_age_seconds = 3600;

// The name process `process_id` gives its directory, `number` drawn at random.
std::string name(unsigned long process_id, unsigned long number);

// The creator's process id when `name` is one that `name()` makes, else nothing.
std::optional<unsigned long> creator(std::string_view name);

}  // namespace cli::copy_directory

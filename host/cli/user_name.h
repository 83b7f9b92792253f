// A user as messages name one: "user NAME (uid N)", or "user uid N" when the system has no name
// for the number (Windows names no users by number).
#pragma once

#include <cstdint>
#include <string>

namespace cli {

std::string user_name(uint32_t user);

}  // namespace cli

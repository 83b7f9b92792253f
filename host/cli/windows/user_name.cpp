/*
 * Labels a numeric user id as text: 1000 becomes "user uid 1000".
 */
#include "host/cli/user_name.h"

namespace cli {

std::string user_name(uint32_t user) { return "user uid " + std::to_string(user); }

}  // namespace cli

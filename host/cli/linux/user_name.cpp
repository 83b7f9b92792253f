#include "host/cli/user_name.h"

#include <pwd.h>

#include "text/quoted_text.h"

namespace cli {

std::string user_name(uint32_t user) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    const std::string number = "uid " + std::to_string(user);
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return "user " + safe_text::quoted_text(found->pw_name, safe_text::quoting::bare) + " (" +
               number + ")";
    return "user " + number;
}

}  // namespace cli

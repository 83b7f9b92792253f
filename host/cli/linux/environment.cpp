#include <cstdlib>

#include "host/cli/environment.h"

namespace cli {

bool set_environment_variable(const char* name, const std::string& value) {
    return setenv(name, value.c_str(), 1) == 0;
}

}  // namespace cli

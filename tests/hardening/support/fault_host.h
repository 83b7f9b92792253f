// The host library of the fault tests (see fault_host.cpp).
#pragma once

#include <string>
#include <vector>

#include "tests/hardening/support/settings_model.h"

namespace fault_host {

struct state {
    hardening::settings_value settings;  // what cfg_get_cloudscan_settings loads (flag 0)
    std::vector<hardening::settings_value> stored;
    std::vector<std::u16string> log_lines;
    int gets = 0;
    int frees = 0;
    int log_opens = 0;
    int log_closes = 0;
};

state& current();
void reset();

}  // namespace fault_host

// The benchmarks' host library (see host_double.cpp).
#pragma once

#include <functional>

#include "settings/record.h"

namespace bench_host {

// Fills the record for cfg_get_cloudscan_settings with flag 0; none leaves it zero.
std::function<void(cloudscan_settings&)>& fill();
// How many records cfg_set_cloudscan_settings_to_key received.
int& stores();

}  // namespace bench_host

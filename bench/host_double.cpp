// The host library for the benchmarks: the seven functions with nothing of their own to do, so
// the figures are the module's. It fills records through the benchmark's function and releases
// them; it keeps no copy of what the import stores (the test double's deep copies of the lists
// would add their own time and memory to the import's).
#include "bench/host_double.h"

#include <cstdlib>

#include "platform/heap.h"
#include "settings/korvel.h"
#include "settings/record_release.h"
#include "tests/support/record_blocks.h"

namespace bench_host {

std::function<void(cloudscan_settings&)>& fill() {
    static std::function<void(cloudscan_settings&)> the_fill;
    return the_fill;
}

int& stores() {
    static int count = 0;
    return count;
}

}  // namespace bench_host

extern "C" void* log_initialize(const char16_t*) { return reinterpret_cast<void*>(0xbe); }
extern "C" void log_deinitialize(void*) {}
extern "C" void log_debug(void*, const char16_t*) {}
extern "C" void log_debug_fmt(void*, const char16_t*, ...) {}

extern "C" int32_t cfg_get_cloudscan_settings(cloudscan_settings* record, uint8_t flag) {
    if (flag == 0 && bench_host::fill()) bench_host::fill()(*record);
    return 0;
}

extern "C" int32_t cfg_set_cloudscan_settings_to_key(HKEY, cloudscan_settings*) {
    ++bench_host::stores();
    return 0;
}

extern "C" void cfg_free_cloudscan_settings(cloudscan_settings* record) {
    release_record_blocks(*record);
}

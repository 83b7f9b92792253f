#include "module/korvel.h"
// Placeholder until the korvel stand-in lands.
extern "C" void* log_initialize(const char16_t*) { return nullptr; }
extern "C" void log_deinitialize(void*) {}
extern "C" void log_debug(void*, const char16_t*) {}
extern "C" void log_debug_fmt(void*, const char16_t*, ...) {}
extern "C" int32_t cfg_get_cloudscan_settings(cloudscan_settings*, uint8_t) { return 0; }
extern "C" int32_t cfg_set_cloudscan_settings_to_key(HKEY, cloudscan_settings*) { return 0; }
extern "C" void cfg_free_cloudscan_settings(cloudscan_settings*) {}

// The host utility library korvel, as the module sees it. The module imports exactly these seven
// functions by name and defines none of them. Strings are NUL-terminated UTF-16.
#pragma once

#include <cstdint>

#include "platform/registry.h"
#include "settings/record.h"

#if defined(_WIN32)
// Calls reach korvel.dll through its import library's stubs; without dllimport the same
// declarations also serve korvel's own definitions (exported by its .def) and the test double.
#define KORVEL_API
#else
#define KORVEL_API __attribute__((visibility("default")))
#endif

extern "C" {

// Returns a log handle, or null when no log is available.
KORVEL_API void* log_initialize(const char16_t* identifier);
// Closes a handle that log_initialize returned (never null).
KORVEL_API void log_deinitialize(void* handle);
// Writes one debug line; harmless with a null handle.
KORVEL_API void log_debug(void* handle, const char16_t* message);
// printf-style; "%s" takes a const char16_t*. Harmless with a null handle.
KORVEL_API void log_debug_fmt(void* handle, const char16_t* format, ...);

// Fills a caller-owned record with the current settings (flag 1: the product's defaults first).
KORVEL_API int32_t cfg_get_cloudscan_settings(cloudscan_settings* record, uint8_t flag);
// Stores the record's settings below an open registry key.
KORVEL_API int32_t cfg_set_cloudscan_settings_to_key(HKEY key, cloudscan_settings* record);
// Releases every block the record's pointer fields refer to, with the runtime's free.
KORVEL_API void cfg_free_cloudscan_settings(cloudscan_settings* record);

}  // extern "C"

// A settings record that belongs to one call: zero-filled when made, and its blocks released
// through the host library (cfg_free_cloudscan_settings) however the call ends.
class korvel_record {
public:
    korvel_record() : record_{} {}
    ~korvel_record() { cfg_free_cloudscan_settings(&record_); }
    korvel_record(const korvel_record&) = delete;
    korvel_record& operator=(const korvel_record&) = delete;

    cloudscan_settings& get() { return record_; }
    const cloudscan_settings& get() const { return record_; }

private:
    cloudscan_settings record_;
};

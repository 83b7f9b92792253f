// The module's three exports, by their plain names.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define CLOUDSCAN_EXPORT
#else
#define CLOUDSCAN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
CLOUDSCAN_EXPORT int32_t ExportToXml(const char16_t* config_path, const char16_t* option_text,
                                     const char16_t* context_text);
CLOUDSCAN_EXPORT int32_t ImportFromXml(const char16_t* config_path, const char16_t* option_text,
                                       const char16_t* context_text);
CLOUDSCAN_EXPORT int32_t AdvancedOp(const char16_t* config_path, const char16_t* operation,
                                    const char16_t* option_text, const char16_t* context_text);
}

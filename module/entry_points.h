// The module's three exports, by their plain names.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define CLOUDSCAN_EXPORT
#else
#define CLOUDSCAN_EXPORT __attribute__((visibility("default")))
#endif

// The operation word for which AdvancedOp exports; every other word imports. ASCII, so the module
// compares the caller's UTF-16 with it unit by unit and the command its UTF-8 byte by byte.
inline constexpr char cloudscan_export_operation[] = "export-install";

extern "C" {
CLOUDSCAN_EXPORT int32_t ExportToXml(const char16_t* config_path, const char16_t* option_text,
                                     const char16_t* context_text);
CLOUDSCAN_EXPORT int32_t ImportFromXml(const char16_t* config_path, const char16_t* option_text,
                                       const char16_t* context_text);
CLOUDSCAN_EXPORT int32_t AdvancedOp(const char16_t* config_path, const char16_t* operation,
                                    const char16_t* option_text, const char16_t* context_text);
}

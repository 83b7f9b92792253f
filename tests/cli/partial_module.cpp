// A module that lacks AdvancedOp: the command must refuse it before calling anything.
#include <cstdint>

#define PARTIAL_EXPORT __attribute__((visibility("default")))

extern "C" {
PARTIAL_EXPORT int32_t ExportToXml(const char16_t*, const char16_t*, const char16_t*) { return 0; }
PARTIAL_EXPORT int32_t ImportFromXml(const char16_t*, const char16_t*, const char16_t*) {
    return 0;
}
}

// A module whose every entry point fails without a word: what the command then says comes from
// what it can see itself.
#include <cstdint>

#define FAILING_EXPORT __attribute__((visibility("default")))

extern "C" {
FAILING_EXPORT int32_t ExportToXml(const char16_t*, const char16_t*, const char16_t*) { return -1; }
FAILING_EXPORT int32_t ImportFromXml(const char16_t*, const char16_t*, const char16_t*) {
    return -1;
}
FAILING_EXPORT int32_t AdvancedOp(const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*) {
    return -1;
}
}

// A module whose import writes to the registry and then fails, as a real one can (its "enabled"
// value written, the record's store failing): the command must store none of it.
#include <cstdint>

#include "platform/linux/registry/registry_api.h"

#define FAILING_EXPORT __attribute__((visibility("default")))

namespace {

int32_t write_then_fail() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(platform::local_machine_key(), u"software\\Halvex\\Orvane\\OV_CLOUDSCAN", 0,
                        nullptr, 0, platform::key_read | platform::key_write, nullptr, &key,
                        nullptr) == 0) {
        const uint32_t changed = 7;
        RegSetValueExW(key, u"detect_level", 0, platform::reg_dword,
                       reinterpret_cast<const uint8_t*>(&changed), sizeof changed);
        RegCloseKey(key);
    }
    return -1;
}

}  // namespace

extern "C" {
FAILING_EXPORT int32_t ExportToXml(const char16_t*, const char16_t*, const char16_t*) { return 0; }
FAILING_EXPORT int32_t ImportFromXml(const char16_t*, const char16_t*, const char16_t*) {
    return write_then_fail();
}
FAILING_EXPORT int32_t AdvancedOp(const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*) {
    return write_then_fail();
}
}

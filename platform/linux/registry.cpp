// The registry is the stand-in library's, which plays advapi32 for the module and the host alike.
#include "platform/registry.h"

#include "platform/faults.h"

#include "platform/linux/registry/registry_api.h"

namespace platform {

int32_t reg_open_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result) {
    return RegOpenKeyExW(parent, sub_key, 0, access, result);
}

int32_t reg_create_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result) {
    constexpr uint32_t non_volatile = 0;  // REG_OPTION_NON_VOLATILE
    return RegCreateKeyExW(parent, sub_key, 0, nullptr, non_volatile, access, nullptr, result,
                           nullptr);
}

int32_t reg_set_value(HKEY key, const char16_t* name, uint32_t type, const void* data,
                      uint32_t size) {
    if (fault_injected(fault_point::registry_write)) return status::access_denied;
    return RegSetValueExW(key, name, 0, type, static_cast<const uint8_t*>(data), size);
}

int32_t reg_close_key(HKEY key) { return RegCloseKey(key); }

}  // namespace platform

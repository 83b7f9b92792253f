// The registry is the system's, from advapi32.
#include "platform/registry.h"

#include <windows.h>

#include "platform/faults.h"
#include "platform/windows/wide.h"

namespace platform {

int32_t reg_open_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result) {
    return RegOpenKeyExW(parent, wide(sub_key), 0, access, result);
}

int32_t reg_create_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result) {
    return RegCreateKeyExW(parent, wide(sub_key), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                           nullptr, result, nullptr);
}

int32_t reg_set_value(HKEY key, const char16_t* name, uint32_t type, const void* data,
                      uint32_t size) {
    if (fault_injected(fault_point::registry_write)) return status::access_denied;
    return RegSetValueExW(key, wide(name), 0, type, static_cast<const BYTE*>(data), size);
}

int32_t reg_close_key(HKEY key) { return RegCloseKey(key); }

}  // namespace platform

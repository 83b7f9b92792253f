// Reading a value, apart from the calls that open, create, write and close keys: only the host
// library reads values, and the module links only what it calls.
#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace platform {
int32_t reg_query_value(HKEY key, const char16_t* name, uint32_t* type, void* data,
                        uint32_t* size) {
    static_assert(sizeof(DWORD) == sizeof(uint32_t));
    return RegQueryValueExW(key, wide(name), nullptr, reinterpret_cast<DWORD*>(type),
                            static_cast<BYTE*>(data), reinterpret_cast<DWORD*>(size));
}

}  // namespace platform

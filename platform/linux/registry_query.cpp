// Reading a value, apart from the calls that open, create, write and close keys: only the host
// library reads values, and the module links only what it calls.
#include "platform/registry.h"

#include "platform/linux/registry/registry_api.h"

namespace platform {

int32_t reg_query_value(HKEY key, const char16_t* name, uint32_t* type, void* data,
                        uint32_t* size) {
    return RegQueryValueExW(key, name, nullptr, type, static_cast<uint8_t*>(data), size);
}

}  // namespace platform

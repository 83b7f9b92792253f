// The registry stand-in's exports, in the shapes of the Windows functions of the same names, on
// UTF-16 (char16_t for WCHAR), int32_t statuses, uint32_t for DWORD and REGSAM.
#pragma once

#include <cstdint>

#include "platform/registry.h"

#define REGISTRY_API __attribute__((visibility("default")))

extern "C" {
REGISTRY_API int32_t RegOpenKeyExW(HKEY parent, const char16_t* sub_key, uint32_t options,
                                   uint32_t access, HKEY* result);
REGISTRY_API int32_t RegCreateKeyExW(HKEY parent, const char16_t* sub_key, uint32_t reserved,
                                     char16_t* key_class, uint32_t options, uint32_t access,
                                     void* security_attributes, HKEY* result, uint32_t* disposition);
REGISTRY_API int32_t RegSetValueExW(HKEY key, const char16_t* value_name, uint32_t reserved,
                                    uint32_t type, const uint8_t* data, uint32_t size);
REGISTRY_API int32_t RegQueryValueExW(HKEY key, const char16_t* value_name, uint32_t* reserved,
                                      uint32_t* type, uint8_t* data, uint32_t* size);
REGISTRY_API int32_t RegCloseKey(HKEY key);
}

// The registry, in the shapes of RegOpenKeyExW and its family; every call returns a Windows error
// code (platform/status.h).
// HKEY is declared exactly as the Windows headers declare it, so the same type crosses into the
// host library on every system.
#pragma once

#include <cstdint>

#include "platform/status.h"

struct HKEY__;
typedef HKEY__* HKEY;

namespace platform {

inline HKEY local_machine_key() {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002)));
}

constexpr uint32_t key_read = 0x20019;
constexpr uint32_t key_write = 0x20006;

constexpr uint32_t reg_binary = 3;
constexpr uint32_t reg_dword = 4;
constexpr uint32_t reg_multi_sz = 7;

// RegOpenKeyExW(parent, sub_key, 0, access, result)
int32_t reg_open_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result);
// RegCreateKeyExW(parent, sub_key, 0, no class, REG_OPTION_NON_VOLATILE, access, no security,
//                 result, disposition not asked for)
int32_t reg_create_key(HKEY parent, const char16_t* sub_key, uint32_t access, HKEY* result);
// RegSetValueExW(key, name, 0, type, data, size)
int32_t reg_set_value(HKEY key, const char16_t* name, uint32_t type, const void* data,
                      uint32_t size);
// RegQueryValueExW(key, name, reserved null, type, data, size)
int32_t reg_query_value(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);
// RegCloseKey(key)
int32_t reg_close_key(HKEY key);

}  // namespace platform

#include "host/registry/registry_api.h"
// Placeholder until the registry stand-in lands.
extern "C" int32_t RegOpenKeyExW(HKEY, const char16_t*, uint32_t, uint32_t, HKEY*) { return 2; }
extern "C" int32_t RegCreateKeyExW(HKEY, const char16_t*, uint32_t, char16_t*, uint32_t, uint32_t, void*, HKEY*, uint32_t*) { return 5; }
extern "C" int32_t RegSetValueExW(HKEY, const char16_t*, uint32_t, uint32_t, const uint8_t*, uint32_t) { return 5; }
extern "C" int32_t RegQueryValueExW(HKEY, const char16_t*, uint32_t*, uint32_t*, uint8_t*, uint32_t*) { return 2; }
extern "C" int32_t RegCloseKey(HKEY) { return 0; }

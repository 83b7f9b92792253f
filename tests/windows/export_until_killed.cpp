// The process the kill tests kill: it exports the document it is given through the module, as the
// host does, again and again until it is killed, or the given number of times. It exports the
// product's defaults from an empty HKEY_LOCAL_MACHINE of its own, so every run writes the same
// document whatever other tests do to the prefix's registry meanwhile.
//   export_until_killed.exe DOCUMENT [TIMES]
#include <windows.h>

#include <cwchar>
#include <string>

#include "tests/windows/windows_support.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const long times = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 0;  // 0: without end
    // Volatile, so that a killed exporter's key goes with the Wine server; directly below
    // Software, since a volatile key could hold only volatile keys and the tests' own are not.
    const std::wstring scratch_path =
        L"Software\\cloudscan-test-exporter-" + std::to_wstring(GetCurrentProcessId());
    HKEY scratch = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, scratch_path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &scratch, nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch) != ERROR_SUCCESS)
        return 4;
    RegCloseKey(scratch);
    const windows_test::loaded_module module;
    if (module.export_to_xml == nullptr) return 3;
    const auto* path = reinterpret_cast<const char16_t*>(argv[1]);
    for (long done = 0; times == 0 || done < times; ++done)
        if (module.export_to_xml(path, nullptr, nullptr) != 0) return 1;
    return 0;
}

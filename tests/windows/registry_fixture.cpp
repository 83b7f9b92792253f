// What the command tests under Wine do to the real registry around cloudscan-config.exe:
//   registry_fixture.exe dump KEY
//       every key at and below HKEY_LOCAL_MACHINE\KEY, each value with its type and bytes, or
//       "absent"
//   registry_fixture.exe seed
//       a value on the product's key, and a key beside the settings key with values of every kind
//   registry_fixture.exe with-access KEY read|none PROGRAM [ARGUMENT...]
//       runs PROGRAM while HKEY_LOCAL_MACHINE\KEY's DACL grants everyone only KEY_READ, or
//       nothing, then gives the key full access again; exits with PROGRAM's status
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/windows/windows_support.h"

namespace {

int dump(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::fputs("absent\n", stdout);
        return 0;
    }
    std::fputs(windows_test::registry_tree_text(key).c_str(), stdout);
    RegCloseKey(key);
    return 0;
}

int seed() {
    HKEY product = nullptr, beside = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"software\\Halvex\\Orvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &product, nullptr) != ERROR_SUCCESS)
        return 1;
    const bool seeded =
        RegSetValueExW(product, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"C:\\Orvane"),
                       sizeof L"C:\\Orvane") == ERROR_SUCCESS &&
        RegCreateKeyExW(product, L"OV_SCHEDULER", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &beside, nullptr) == ERROR_SUCCESS &&
        windows_test::write_values_of_every_kind(beside);
    if (beside != nullptr) RegCloseKey(beside);
    RegCloseKey(product);
    return seeded ? 0 : 1;
}

int with_access(const wchar_t* path, const std::wstring& access, int argc, wchar_t** argv) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 101;
    // Opened with full access before the DACL changes, so this handle can restore it.
    if (!windows_test::grant_everyone(key, access == L"read" ? KEY_READ : 0)) return 102;
    std::wstring command;
    for (int i = 0; i < argc; ++i) command += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    DWORD status = 103;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (!windows_test::grant_everyone(key, KEY_ALL_ACCESS)) status = 104;
    RegCloseKey(key);
    return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"dump" && argc == 3) return dump(argv[2]);
    if (verb == L"seed" && argc == 2) return seed();
    if (verb == L"with-access" && argc > 4) return with_access(argv[2], argv[3], argc - 4, argv + 4);
    std::fputs("usage: registry_fixture.exe dump KEY | seed | with-access KEY read|none PROGRAM...\n", stderr);
    return 2;
}

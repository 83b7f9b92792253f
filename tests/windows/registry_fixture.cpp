// What the command tests under Wine do to the real registry around cloudscan-config.exe:
//   registry_fixture.exe dump KEY
//       every key at and below HKEY_LOCAL_MACHINE\KEY, each value with its type and bytes, or
//       "absent"
//   registry_fixture.exe seed
//       a value on the product's key, and a key beside the settings key with values of every kind
//   registry_fixture.exe with-access KEY read|none PROGRAM [ARGUMENT...]
//       runs PROGRAM while HKEY_LOCAL_MACHINE\KEY's DACL grants everyone only KEY_READ, or
//       nothing, then gives the key full access again; exits with PROGRAM's status
//   registry_fixture.exe kill-once-written PROGRAM [ARGUMENT...]
//       runs PROGRAM and terminates it once the test module signals that it has written to the
//       registry; exits with 0 when it did, 1 when PROGRAM ended first
//   registry_fixture.exe together [hold SECONDS release|abandon] -- PROGRAM [ARGUMENT...]
//                                 [-- PROGRAM [ARGUMENT...]]...
//       starts every PROGRAM at once, each with its output in together-N.out and together-N.err
//       (N from 1) in the working directory, and prints a line for each once all have ended:
//       its exit status and how many milliseconds it ran. With hold, a thread of this process
//       has held the command's import lock since before they started, and after SECONDS
//       releases it or ends without releasing it, which abandons it
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "host/cli/windows/import_lock.h"
#include "tests/windows/windows_support.h"

namespace {

// The event the test module (writing_module.c) signals once it has written.
constexpr const wchar_t* module_wrote_event = L"cloudscan-tests module wrote";

std::wstring command_line(int argc, wchar_t** argv) {
    std::wstring command;
    for (int i = 0; i < argc; ++i) command += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    return command;
}

// PROGRAM with the given standard handles, which it inherits; false when it cannot be started.
bool start(int argc, wchar_t** argv, HANDLE out, HANDLE err, PROCESS_INFORMATION& process) {
    std::wstring command = command_line(argc, argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    process = PROCESS_INFORMATION{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    return true;
}

DWORD finish(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return status;
}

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
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"software\\Halvex\\Orvane", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &product,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const bool seeded =
        RegSetValueExW(product, L"InstallPath", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(L"C:\\Orvane"),
                       sizeof L"C:\\Orvane") == ERROR_SUCCESS &&
        RegCreateKeyExW(product, L"OV_SCHEDULER", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &beside, nullptr) == ERROR_SUCCESS &&
        windows_test::write_values_of_every_kind(beside);
    if (beside != nullptr) RegCloseKey(beside);
    RegCloseKey(product);
    return seeded ? 0 : 1;
}

int with_access(const wchar_t* path, const std::wstring& access, int argc, wchar_t** argv) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 101;
    // Opened with full access before the DACL changes, so this handle can restore it.
    if (!windows_test::grant_everyone(key, access == L"read" ? KEY_READ : 0)) return 102;
    PROCESS_INFORMATION process;
    DWORD status = 103;
    if (start(argc, argv, GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), process))
        status = finish(process.hProcess);
    if (!windows_test::grant_everyone(key, KEY_ALL_ACCESS)) status = 104;
    RegCloseKey(key);
    return static_cast<int>(status);
}

int kill_once_written(int argc, wchar_t** argv) {
    const HANDLE wrote = CreateEventW(nullptr, TRUE, FALSE, module_wrote_event);
    PROCESS_INFORMATION process;
    if (wrote == nullptr || !start(argc, argv, GetStdHandle(STD_OUTPUT_HANDLE),
                                   GetStdHandle(STD_ERROR_HANDLE), process))
        return 103;
    const HANDLE either[] = {wrote, process.hProcess};
    const bool written = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
    TerminateProcess(process.hProcess, 9);
    finish(process.hProcess);
    CloseHandle(wrote);
    return written ? 0 : 1;
}

struct lock_holding {
    DWORD milliseconds;
    bool release;
    HANDLE taken;  // signalled once the lock is held
};

DWORD WINAPI hold_lock(void* argument) {
    const auto* holding = static_cast<const lock_holding*>(argument);
    const HANDLE lock = CreateMutexW(nullptr, TRUE, cli::import_lock_name().c_str());
    if (lock == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    SetEvent(holding->taken);
    Sleep(holding->milliseconds);
    if (holding->release) ReleaseMutex(lock);
    CloseHandle(lock);
    return 0;
}

int together(int argc, wchar_t** argv) {
    int next = 0;
    // The holder may still hold the lock when the programs have ended; it ends with the process.
    static lock_holding holding{0, true, nullptr};
    HANDLE holder = nullptr;
    if (next + 2 < argc && std::wstring(argv[next]) == L"hold") {
        holding.milliseconds = static_cast<DWORD>(std::wcstoul(argv[next + 1], nullptr, 10) * 1000);
        holding.release = std::wstring(argv[next + 2]) == L"release";
        holding.taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        holder = CreateThread(nullptr, 0, hold_lock, &holding, 0, nullptr);
        const HANDLE either[] = {holding.taken, holder};
        if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) return 105;
        next += 3;
    }
    struct started {
        HANDLE process;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<started> programs;
    while (next < argc && std::wstring(argv[next]) == L"--") {
        int end = next + 1;
        while (end < argc && std::wstring(argv[end]) != L"--") ++end;
        const std::wstring stem = L"together-" + std::to_wstring(programs.size() + 1);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const HANDLE out = CreateFileW((stem + L".out").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE err = CreateFileW((stem + L".err").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        PROCESS_INFORMATION process;
        const auto at = std::chrono::steady_clock::now();
        const bool started_one = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                                 start(end - next - 1, argv + next + 1, out, err, process);
        // Closed here, so that the programs started later do not inherit them too.
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        if (!started_one) return 103;
        programs.push_back({process.hProcess, at});
        next = end;
    }
    if (programs.empty() || next != argc) return 2;
    for (const started& program : programs) {
        const DWORD status = finish(program.process);
        const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - program.at);
        std::printf("%lu %lld\n", static_cast<unsigned long>(status),
                    static_cast<long long>(ran.count()));
    }
    if (holder != nullptr) CloseHandle(holder);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"dump" && argc == 3) return dump(argv[2]);
    if (verb == L"seed" && argc == 2) return seed();
    if (verb == L"with-access" && argc > 4)
        return with_access(argv[2], argv[3], argc - 4, argv + 4);
    if (verb == L"kill-once-written" && argc > 2) return kill_once_written(argc - 2, argv + 2);
    if (verb == L"together" && argc > 3) return together(argc - 2, argv + 2);
    std::fputs(
        "usage: registry_fixture.exe dump KEY | seed | with-access KEY read|none PROGRAM... | "
        "kill-once-written PROGRAM... | together [hold SECONDS release|abandon] -- PROGRAM...\n",
        stderr);
    return 2;
}

// LoadLibraryExW and GetProcAddress; the executable's directory from GetModuleFileNameW. Libraries
// come from the command's own directory and the system's only: a DLL of the module's or korvel's
// name in the working directory, on PATH or in ..\lib is never loaded.
#include <windows.h>
#include <delayimp.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/cli/module_loader.h"
#include "host/cli/utf16.h"

namespace cli {
namespace {

constexpr DWORD own_and_system_directories =
    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
constexpr char host_library_file[] = "korvel.dll";

std::string utf8_of(std::wstring_view text) {
    return to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = "error " + std::to_string(code);
    if (length != 0 && message != nullptr) {
        std::wstring words(message, length);
        while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                                  words.back() == L' ' || words.back() == L'.')) {
            words.pop_back();
        }
        text = utf8_of(words) + " (" + text + ")";
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

// The running executable's directory, empty when it cannot be found.
std::wstring own_directory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.data(), length);
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    path.resize(slash);
    return path;
}

HMODULE host_library = nullptr;

// korvel.dll by its full path beside the command, loaded once; null with `error` set when it
// cannot be.
HMODULE open_host_library(std::string& error) {
    if (host_library != nullptr) return host_library;
    const std::wstring directory = own_directory();
    if (directory.empty()) {
        error = std::string("cannot load ") + host_library_file +
                ": the command's own directory is unknown";
        return nullptr;
    }
    const std::wstring file =
        directory + L"\\" +
        std::wstring(std::begin(host_library_file), std::end(host_library_file) - 1);
    host_library = LoadLibraryExW(file.c_str(), nullptr, own_and_system_directories);
    if (host_library == nullptr) {
        error = std::string("cannot load ") + host_library_file +
                " from the command's own directory " + utf8_of(directory) +
                ", the only place it is looked for: " + last_error_text();
    }
    return host_library;
}

// The delay-load helper asks here before it would load a DLL by its bare name: korvel.dll is the
// command's own, so the helper never goes looking for it. Its first call comes after
// load_host_library has loaded it, or failed and ended the command.
FARPROC WINAPI before_delay_load(unsigned notice, PDelayLoadInfo info) {
    if (notice != dliNotePreLoadLibrary || info == nullptr ||
        lstrcmpiA(info->szDll, host_library_file) != 0)
        return nullptr;
    std::string ignored;
    return reinterpret_cast<FARPROC>(open_host_library(ignored));
}

}  // namespace

void confine_library_search() { SetDefaultDllDirectories(own_and_system_directories); }

bool load_host_library(std::string& error) { return open_host_library(error) != nullptr; }

namespace system_loader {

const char* module_file_name() { return "cloudscan_config.dll"; }

// The module is installed beside the command, as the product's host finds it.
std::vector<std::string> module_directories() { return {"."}; }

std::string executable_directory() { return utf8_of(own_directory()); }

std::string file_path(const std::string& directory, const std::string& relative, const char* file) {
    namespace fs = std::filesystem;
    return (fs::u8path(directory) / fs::u8path(relative) / fs::u8path(file))
        .lexically_normal()
        .u8string();
}

bool is_regular_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ignored);
}

void* open_library(const std::string& path, std::string& error) {
    const std::optional<std::u16string> wide = from_utf8(path);
    if (!wide) {
        error = "the path is not valid UTF-8";
        return nullptr;
    }
    // By its full path (the search flags take no other); the module's own imports come from the
    // command's directory and the system's, as everything else.
    const std::filesystem::path given(std::wstring(wide->begin(), wide->end()));
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(given, ignored);
    if (full.empty()) full = given;
    HMODULE library = LoadLibraryExW(full.c_str(), nullptr, own_and_system_directories);
    if (library == nullptr) error = last_error_text();
    return reinterpret_cast<void*>(library);
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace system_loader
}  // namespace cli

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = cli::before_delay_load;
}

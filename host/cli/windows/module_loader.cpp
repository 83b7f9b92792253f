// LoadLibraryW and GetProcAddress; the executable's directory from GetModuleFileNameW.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/cli/module_loader.h"
#include "host/cli/utf16.h"

namespace cli::system_loader {
namespace {

std::string utf8_of(const wchar_t* text) {
    return to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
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
        text = utf8_of(words.c_str()) + " (" + text + ")";
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

}  // namespace

const char* module_file_name() { return "cloudscan_config.dll"; }

std::string executable_directory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.data());
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    path.resize(slash);
    return utf8_of(path.c_str());
}

void* open_library(const std::string& path, std::string& error) {
    const std::optional<std::u16string> wide = from_utf8(path);
    if (!wide) {
        error = "the path is not valid UTF-8";
        return nullptr;
    }
    // The module's own dependencies are searched beside it rather than in the current
    // directory; that search wants a full path.
    const std::filesystem::path given(std::wstring(wide->begin(), wide->end()));
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(given, ignored);
    if (full.empty()) full = given;
    HMODULE library = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) error = last_error_text();
    return reinterpret_cast<void*>(library);
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace cli::system_loader

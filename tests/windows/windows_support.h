// What the Windows tests share: the module as the host loads it, korvel.dll beside it, scratch
// directories, and the settings key below the (scratch) HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scratch_directory.h"

namespace windows_test {

constexpr const wchar_t* settings_key_path = L"software\\Halvex\\Orvane\\OV_CLOUDSCAN";

// The directory of the running test program, where the build puts the DLLs too.
std::filesystem::path program_directory();

bool running_under_wine();

// cloudscan_config.dll loaded with LoadLibraryW and its three exports found with GetProcAddress,
// as the configuration host does; unloaded with the object.
class loaded_module {
public:
    using file_entry = int32_t (*)(const char16_t*, const char16_t*, const char16_t*);
    using advanced_entry = int32_t (*)(const char16_t*, const char16_t*, const char16_t*,
                                       const char16_t*);

    loaded_module();
    ~loaded_module();
    loaded_module(const loaded_module&) = delete;
    loaded_module& operator=(const loaded_module&) = delete;

    HMODULE handle() const { return module_; }
    // An export's address by name; null when there is none.
    void* find(const char* name) const {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

    file_entry export_to_xml = nullptr;
    file_entry import_from_xml = nullptr;
    advanced_entry advanced_op = nullptr;

private:
    HMODULE module_;
};

using scratch_dir = test_support::scratch_directory;

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

// A DWORD below the settings key; nullopt when the key or the value is missing.
std::optional<uint32_t> settings_dword(const wchar_t* name);

// Every key at and below `key`, a line each with its path relative to `key` ("" for `key`
// itself), and below it each value's name, type and bytes in hex, in the registry's order; a
// sub-key that cannot be read says so.
std::string registry_tree_text(HKEY key);

// Values of every type below `key`, the unnamed one, one without its string's terminator, an
// empty one and one of a type no header names among them, and a sub-key "Jobs\Nightly" two
// levels down with a value whose name is not ASCII.
bool write_values_of_every_kind(HKEY key);

// The key's DACL: one entry granting `access` to everyone, or none at all for 0. It holds even
// for Wine's administrator; a handle opened with full access before can change it back.
bool grant_everyone(HKEY key, DWORD access);

// The section documents the tests import: `enabled` and `detect_level` as given, with lists of
// every kind so an import replaces blocks in every pointer field of the record.
std::string document_with_section(int enabled, int detect_level);

}  // namespace windows_test

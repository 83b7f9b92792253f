#include "tests/windows/windows_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace windows_test {

std::filesystem::path program_directory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
        if (length < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer.data()).parent_path();
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

loaded_module::loaded_module()
    : module_(LoadLibraryW((program_directory() / L"cloudscan_config.dll").c_str())) {
    if (module_ == nullptr) return;
    export_to_xml = reinterpret_cast<file_entry>(find("ExportToXml"));
    import_from_xml = reinterpret_cast<file_entry>(find("ImportFromXml"));
    advanced_op = reinterpret_cast<advanced_entry>(find("AdvancedOp"));
}

loaded_module::~loaded_module() {
    if (module_ != nullptr) FreeLibrary(module_);
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<uint32_t> settings_dword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, settings_key_path, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

namespace {

std::string utf8(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

void append_tree(HKEY key, const std::wstring& path, std::string& text) {
    text += "[" + utf8(path) + "]\n";
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data;
    for (DWORD index = 0;; ++index) {
        DWORD name_units = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegEnumValueW(key, index, name.data(), &name_units, nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS)
            break;
        data.assign(bytes + 1, 0);
        name_units = static_cast<DWORD>(name.size());
        if (RegEnumValueW(key, index, name.data(), &name_units, nullptr, &type, data.data(),
                          &bytes) != ERROR_SUCCESS)
            break;
        text += "  \"" + utf8(name.data()) + "\" type " + std::to_string(type) + ":";
        char hex[4];
        for (DWORD i = 0; i < bytes; ++i) {
            std::snprintf(hex, sizeof hex, " %02x", data[i]);
            text += hex;
        }
        text += "\n";
    }
    for (DWORD index = 0;; ++index) {
        wchar_t sub_key[256];
        DWORD units = 256;
        if (RegEnumKeyExW(key, index, sub_key, &units, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const std::wstring child_path = path.empty() ? sub_key : path + L"\\" + sub_key;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, sub_key, 0, KEY_READ, &child) != ERROR_SUCCESS) {
            text += "[" + utf8(child_path) + "] not readable\n";
            continue;
        }
        append_tree(child, child_path, text);
        RegCloseKey(child);
    }
}

bool set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes) ==
           ERROR_SUCCESS;
}

}  // namespace

std::string registry_tree_text(HKEY key) {
    std::string text;
    append_tree(key, L"", text);
    return text;
}

bool write_values_of_every_kind(HKEY key) {
    HKEY nested = nullptr;
    if (RegCreateKeyExW(key, L"Jobs\\Nightly", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &nested, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD dword = 0x01020304;
    const ULONGLONG qword = 0x0102030405060708ULL;
    const BYTE binary[] = {0, 255, 0, 1};
    const wchar_t multi[] = L"a\0b\0";
    // First, so that a copy reads it into a buffer still filled with zeros: a string value whose
    // size leaves out a NUL that follows it is stored one character longer.
    const bool written = set_value(key, L"no terminator", REG_SZ, L"abcd", 3 * sizeof(wchar_t)) &&
                         set_value(key, L"odd size", REG_SZ, L"abcd", 5) &&
                         set_value(key, L"", REG_SZ, L"default", sizeof L"default") &&
                         set_value(key, L"odd", REG_BINARY, "xyz", 3) &&
                         set_value(key, L"empty", REG_BINARY, nullptr, 0) &&
                         set_value(key, L"expand", REG_EXPAND_SZ, L"%TEMP%", sizeof L"%TEMP%") &&
                         set_value(key, L"multi", REG_MULTI_SZ, multi, sizeof multi) &&
                         set_value(key, L"dword", REG_DWORD, &dword, 4) &&
                         set_value(key, L"qword", REG_QWORD, &qword, 8) &&
                         set_value(key, L"none", REG_NONE, binary, sizeof binary) &&
                         set_value(nested, L"Pr\u00fcfung", 0x4711, binary, sizeof binary);
    RegCloseKey(nested);
    return written;
}

bool grant_everyone(HKEY key, DWORD access) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return false;
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone);
    std::vector<BYTE> acl_bytes(acl_size);
    auto* acl = reinterpret_cast<PACL>(acl_bytes.data());
    SECURITY_DESCRIPTOR descriptor;
    const bool built = InitializeAcl(acl, acl_size, ACL_REVISION) &&
                       (access == 0 || AddAccessAllowedAce(acl, ACL_REVISION, access, everyone)) &&
                       InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                       SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    FreeSid(everyone);
    return built && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
}

std::string document_with_section(int enabled, int detect_level) {
    return "<?xml version=\"1.0\" ?>\n<orvane_configuration>\n"
           "<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n"
           "<enabled>" +
           std::to_string(enabled) +
           "</enabled>\n"
           "<detect_level>" +
           std::to_string(detect_level) +
           "</detect_level>\n"
           "<submit_by_extensions><custom_extensions>exe,ps1,js</custom_extensions></"
           "submit_by_extensions>\n"
           "<exceptions>\n"
           "<trusted_sources><trusted_source><display_name>Updates</display_name>"
           "<signing_cert><common_name>Halvex Signing</common_name></signing_cert></trusted_source>"
           "</trusted_sources>\n"
           "<folders><folder>C:\\Build\\</folder><folder>D:\\Data\\</folder></folders>\n"
           "<files><file>C:\\Tools\\scan.exe</file></files>\n"
           "</exceptions>\n</cloudscan>\n</orvane_configuration>\n";
}

}  // namespace windows_test

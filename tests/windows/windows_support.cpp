#include "tests/windows/windows_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace windows_test {

std::filesystem::path program_directory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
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

std::string document_with_section(int enabled, int detect_level) {
    return "<?xml version=\"1.0\" ?>\n<orvane_configuration>\n"
           "<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n"
           "<enabled>" + std::to_string(enabled) + "</enabled>\n"
           "<detect_level>" + std::to_string(detect_level) + "</detect_level>\n"
           "<submit_by_extensions><custom_extensions>exe,ps1,js</custom_extensions></submit_by_extensions>\n"
           "<exceptions>\n"
           "<trusted_sources><trusted_source><display_name>Updates</display_name>"
           "<signing_cert><common_name>Halvex Signing</common_name></signing_cert></trusted_source>"
           "</trusted_sources>\n"
           "<folders><folder>C:\\Build\\</folder><folder>D:\\Data\\</folder></folders>\n"
           "<files><file>C:\\Tools\\scan.exe</file></files>\n"
           "</exceptions>\n</cloudscan>\n</orvane_configuration>\n";
}

}  // namespace windows_test

#include "tests/hardening/support/scratch.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace hardening {

const char full_section_document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_configuration>
    <orvane_version>6.0.0</orvane_version>
    <cloudscan>
        <enabled>1</enabled>
        <notification_type>2</notification_type>
        <detect_level>7</detect_level>
        <type>appliance</type>
        <response_timeout>0x20</response_timeout>
        <when>
            <executables_on_removable_media>1</executables_on_removable_media>
            <executables_on_mapped_nw_drives>2</executables_on_mapped_nw_drives>
            <web_downloads>3</web_downloads>
            <email_downloads>4</email_downloads>
        </when>
        <remediation><action>ALERT</action><on_error>allow</on_error></remediation>
        <submit_by_extensions>
            <enabled>0</enabled>
            <use_custom_extensions>1</use_custom_extensions>
            <custom_extensions>exe,,dll,js</custom_extensions>
        </submit_by_extensions>
        <exceptions>
            <exclude_files_from_trusted_sources>1</exclude_files_from_trusted_sources>
            <trusted_sources>
                <trusted_source>
                    <display_name><![CDATA[Vendor One]]></display_name>
                    <signing_cert><common_name><![CDATA[CN=One]]></common_name></signing_cert>
                </trusted_source>
                <trusted_source>
                    <display_name>Vendor Two</display_name>
                    <signing_cert><common_name>CN=Two</common_name></signing_cert>
                </trusted_source>
                <trusted_source><display_name>No common name</display_name></trusted_source>
            </trusted_sources>
            <exclude_files_and_folders>1</exclude_files_and_folders>
            <folders>
                <folder><![CDATA[C:\Data]]></folder>
                <folder><![CDATA["C:\Quoted"]]></folder>
                <folder><![CDATA[..\up]]></folder>
            </folders>
            <files>
                <file><![CDATA[C:\b.txt]]></file>
                <file><![CDATA[C:\a.txt]]></file>
                <file><![CDATA[C:\a*.tmp]]></file>
            </files>
        </exceptions>
    </cloudscan>
</orvane_configuration>
)";

const char export_target_document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_configuration>
    <orvane_version>6.0.0</orvane_version>
    <antivirus><real_time_protection><enabled>1</enabled></real_time_protection></antivirus>
    <cloudscan><enabled>0</enabled></cloudscan>
    <firewall><profile>office</profile></firewall>
</orvane_configuration>
)";

settings_value loaded_settings() {
    settings_value value;
    auto* bytes = reinterpret_cast<uint8_t*>(&value.scalars);
    for (std::size_t i = 0; i < sizeof value.scalars; ++i)
        bytes[i] = static_cast<uint8_t>(0xC3 ^ (i * 11));
    cloudscan_settings& r = value.scalars;
    r.trusted_sources = nullptr;
    r.custom_extensions = r.files = r.folders = nullptr;
    r.enabled = 1;
    r.detect_level = 40;
    r.response_timeout = 41;
    r.executables_on_removable_media = 42;
    r.executables_on_mapped_nw_drives = 43;
    r.web_downloads = 44;
    r.email_downloads = 45;
    r.type = 1;
    r.action = 2;
    r.on_error = 1;
    r.exclude_files_from_trusted_sources = 46;
    r.notification_type = 1;
    r.exclude_files_and_folders = 47;
    r.submit_by_extensions_enabled = 1;
    r.use_custom_extensions = 0;
    value.custom_extensions = {u"loaded", u"ext"};
    value.files = {u"C:\\loaded.txt", u"C:\\a&b<c.txt"};
    value.folders = {u"C:\\Loaded\\", u"D:\\Kept\\"};
    value.trusted_sources = {{u"Loaded One", u"CN=Loaded One"}, {u"Loaded Two", u"CN=Loaded Two"}};
    return value;
}

scratch_directory::scratch_directory(const std::filesystem::path& base)
    : test_support::scratch_directory(base) {
    const std::string registry = (path() / "registry").string();
#if defined(_WIN32)
    _putenv_s("CLOUDSCAN_REGISTRY", registry.c_str());
#else
    setenv("CLOUDSCAN_REGISTRY", registry.c_str(), 1);
#endif
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string wide_path(const std::filesystem::path& path) {
    const std::string narrow = path.string();
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace hardening

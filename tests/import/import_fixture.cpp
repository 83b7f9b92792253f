#include "tests/import/import_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "import/import_driver.h"
#include "module/entry_points.h"
#include "platform/faults.h"
#include "platform/registry.h"

namespace import_test {

namespace {

constexpr std::size_t trusted_sources_offset = offsetof(cloudscan_settings, trusted_sources);
constexpr std::size_t custom_extensions_offset = offsetof(cloudscan_settings, custom_extensions);
constexpr std::size_t pointer_size = sizeof(void*);

// Takes custom_extensions and everything after it as pointers, so a number field placed behind it
// would go uncompared.
bool is_pointer_byte(std::size_t offset) {
    return (offset >= trusted_sources_offset && offset < trusted_sources_offset + pointer_size) ||
           offset >= custom_extensions_offset;
}

}  // namespace

cloudscan_settings loaded_record() {
    cloudscan_settings record{};
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // The pattern goes in before the named fields, so bytes that no field covers keep it: offsets
    // 0, 1 and 2 start as 0xA5, 0xA2 and 0xAB.
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    record.enabled = 1;
    record.detect_level = 104;
    record.response_timeout = 112;
    record.executables_on_removable_media = 120;
    record.executables_on_mapped_nw_drives = 124;
    record.web_downloads = 128;
    record.email_downloads = 132;
    record.type = 3;
    record.action = 5;
    record.on_error = 6;
    record.exclude_files_from_trusted_sources = 152;
    record.notification_type = 9;
    // Must match the number of entries in loaded_trusted_sources, which the fill hook attaches.
    record.trusted_source_count = 2;
    record.exclude_files_and_folders = 164;
    record.submit_by_extensions_enabled = 7;
    record.use_custom_extensions = 8;
    // Pattern bytes left in a pointer would form a wild address; the fill hook puts real blocks
    // here later.
    record.trusted_sources = nullptr;
    record.custom_extensions = record.files = record.folders = nullptr;
    return record;
}

std::vector<std::u16string> loaded_extensions() { return {u"loaded", u"ext"}; }
std::vector<std::u16string> loaded_files() { return {u"C:\\loaded.txt"}; }
std::vector<std::u16string> loaded_folders() { return {u"C:\\Loaded\\", u"D:\\Kept\\"}; }
std::vector<std::pair<std::u16string, std::u16string>> loaded_trusted_sources() {
    return {{u"Loaded One", u"CN One"}, {u"Loaded Two", u"CN Two"}};
}

void expect_same_scalars(const cloudscan_settings& actual, const cloudscan_settings& expected) {
    const auto* a = reinterpret_cast<const uint8_t*>(&actual);
    const auto* e = reinterpret_cast<const uint8_t*>(&expected);
    // Gathers the offsets so that one failure names them all: differences at bytes 4 and 5 give "
    // 4 5".
    std::string differing;
    for (std::size_t i = 0; i < sizeof actual; ++i)
        if (!is_pointer_byte(i) && a[i] != e[i]) differing += " " + std::to_string(i);
    EXPECT_EQ(differing, "") << "record bytes differ at these offsets";
}

std::vector<std::pair<std::u16string, std::u16string>> names_of(
    const std::vector<trusted_source_entry>& entries) {
    std::vector<std::pair<std::u16string, std::u16string>> names;
    for (const auto& entry : entries)
        names.emplace_back(name_of(entry.display_name), name_of(entry.common_name));
    return names;
}

void ImportTest::SetUp() {
    scratch_.emplace();
    directory_ = scratch_->path();
    registry_file_ = directory_ / "registry";
    use_registry_file(registry_file_);
    document_version.clear();  // as in a freshly loaded module
    korvel_double::reset();
    // The whole record is assigned first because that assignment nulls the four pointers. The
    // lists are picked by fixed index, so an entry added to a loaded_ function must be added here
    // too.
    korvel_double::current().fill = [](cloudscan_settings& record, uint8_t) {
        record = loaded_record();
        const auto extensions = loaded_extensions();
        const auto files = loaded_files();
        const auto folders = loaded_folders();
        record.custom_extensions = korvel_double::make_multi_string({extensions[0], extensions[1]});
        record.files = korvel_double::make_multi_string({files[0]});
        record.folders = korvel_double::make_multi_string({folders[0], folders[1]});
        const auto trusted = loaded_trusted_sources();
        record.trusted_sources = korvel_double::make_trusted_sources({trusted[0], trusted[1]});
    };
}

void ImportTest::TearDown() {
    // A fault hook set by a test would otherwise stay in force for the next one.
    platform::set_fault_hook(nullptr);
    scratch_.reset();
}

std::filesystem::path ImportTest::write_file(const std::string& name, std::string_view contents) {
    const auto path = directory_ / std::filesystem::u8path(name);
    // Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end of
    // this statement, so the document is complete before an import opens it.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::filesystem::path ImportTest::write_document(std::string_view root_content,
                                                 const std::string& name) {
    return write_file(
        name, "<orvane_configuration>" + std::string(root_content) + "</orvane_configuration>");
}

int ImportTest::import_file(const std::filesystem::path& path) {
    // The temporary string lives until the call returns, which keeps the pointer valid throughout
    // the import.
    return ImportFromXml(path.u16string().c_str(), nullptr, nullptr);
}

// The content is inserted as raw markup, so callers escape it themselves. Each call rewrites the
// same config.xml.
int ImportTest::import_section(std::string_view section_content) {
    return import_file(write_document("<orvane_version>6.0.0</orvane_version><cloudscan>" +
                                      std::string(section_content) + "</cloudscan>"));
}

const korvel_double::stored_settings& ImportTest::stored() {
    const auto& all = korvel_double::current().stored;
    // Zero records fail as well as two or more. The failure does not stop the test, so a static
    // empty record gives the returned reference something lasting to refer to.
    if (all.size() != 1) {
        ADD_FAILURE() << "the import stored " << all.size() << " records";
        static const korvel_double::stored_settings nothing{};
        return nothing;
    }
    return all.front();
}

std::optional<uint32_t> ImportTest::enabled_value() {
    HKEY key = nullptr;
    if (platform::reg_open_key(platform::local_machine_key(), settings_key, platform::key_read,
                               &key) != platform::status::success)
        return std::nullopt;
    uint32_t type = 0;
    uint32_t data = 0;
    uint32_t size = sizeof data;
    const int32_t status = platform::reg_query_value(key, u"enabled", &type, &data, &size);
    platform::reg_close_key(key);
    if (status != platform::status::success || type != platform::reg_dword || size != sizeof data)
        return std::nullopt;
    return data;
}

void ImportTest::preset_enabled_value(uint32_t value) {
    HKEY key = nullptr;
    // A failure here leaves only this helper, while the write below uses EXPECT so that the key is
    // still closed.
    ASSERT_EQ(platform::reg_create_key(platform::local_machine_key(), settings_key,
                                       platform::key_read | platform::key_write, &key),
              platform::status::success);
    EXPECT_EQ(platform::reg_set_value(key, u"enabled", platform::reg_dword, &value, sizeof value),
              platform::status::success);
    platform::reg_close_key(key);
}

}  // namespace import_test

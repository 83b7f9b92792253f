// An export followed by an import through the module itself, the host library and the registry:
// the settings come back, apart from what the document format does not carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/entry_points.h"
#include "platform/heap.h"
#include "platform/registry.h"
#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "tests/import/registry_file.h"
#include "tests/support/record_blocks.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr char16_t settings_key[] = u"software\\Halvex\\Orvane\\OV_CLOUDSCAN";

using names = std::vector<std::pair<std::u16string, std::u16string>>;

// A plain copy of a record's contents. It owns its strings, so it can be copied, changed and
// compared after the record's blocks have been released.
struct settings {
    uint32_t enabled = 0;
    uint32_t numbers[14] = {};  // in the order of number_fields below
    std::vector<std::u16string> custom_extensions, files, folders;
    names trusted_sources;
};

constexpr uint32_t cloudscan_settings::*number_fields[14] = {
    &cloudscan_settings::detect_level,
    &cloudscan_settings::response_timeout,
    &cloudscan_settings::executables_on_removable_media,
    &cloudscan_settings::executables_on_mapped_nw_drives,
    &cloudscan_settings::web_downloads,
    &cloudscan_settings::email_downloads,
    &cloudscan_settings::type,
    &cloudscan_settings::action,
    &cloudscan_settings::on_error,
    &cloudscan_settings::exclude_files_from_trusted_sources,
    &cloudscan_settings::notification_type,
    &cloudscan_settings::exclude_files_and_folders,
    &cloudscan_settings::submit_by_extensions_enabled,
    &cloudscan_settings::use_custom_extensions,
};
enum number_index {
    type = 6,
    action = 7,
    on_error = 8,
    notification_type = 10,
    submit_enabled = 12,
    use_custom = 13
};

// Creates the key if it does not exist yet. The caller closes the handle. A failure is recorded
// with EXPECT, because ASSERT cannot be used in a function that returns a value.
HKEY settings_key_handle() {
    HKEY key = nullptr;
    EXPECT_EQ(platform::reg_create_key(platform::local_machine_key(), settings_key,
                                       platform::key_read | platform::key_write, &key),
              platform::status::success);
    return key;
}

// Stores the settings as the product would: the record through the host library, "enabled" beside
// it.
void store(const settings& wanted) {
    cloudscan_settings record{};
    for (std::size_t i = 0; i < std::size(number_fields); ++i)
        record.*number_fields[i] = wanted.numbers[i];
    record.custom_extensions = make_multi_string_block(wanted.custom_extensions).release();
    record.files = make_multi_string_block(wanted.files).release();
    record.folders = make_multi_string_block(wanted.folders).release();
    record.trusted_source_count = static_cast<uint32_t>(wanted.trusted_sources.size());
    record.trusted_sources = record_blocks::make_trusted_sources(wanted.trusted_sources);
    const HKEY key = settings_key_handle();
    EXPECT_EQ(cfg_set_cloudscan_settings_to_key(key, &record), 0);
    EXPECT_EQ(platform::reg_set_value(key, u"enabled", platform::reg_dword, &wanted.enabled,
                                      sizeof wanted.enabled),
              platform::status::success);
    platform::reg_close_key(key);
    cfg_free_cloudscan_settings(&record);
}

// The settings the host library fills in: flag 0 the current ones, flag 1 the product's defaults.
settings filled(uint8_t flag) {
    korvel_record owner;
    const cloudscan_settings& record = owner.get();
    cfg_get_cloudscan_settings(&owner.get(), flag);
    settings found;
    found.enabled = record.enabled;
    for (std::size_t i = 0; i < std::size(number_fields); ++i)
        found.numbers[i] = record.*number_fields[i];
    found.custom_extensions = multi_string_items(record.custom_extensions);
    found.files = multi_string_items(record.files);
    found.folders = multi_string_items(record.folders);
    for (uint32_t i = 0; i < record.trusted_source_count; ++i)
        found.trusted_sources.emplace_back(name_field_text(record.trusted_sources[i].display_name),
                                           name_field_text(record.trusted_sources[i].common_name));
    return found;
}

settings current() { return filled(0); }

// Uses EXPECT throughout, so one run reports every field that differs, not just the first. The
// lists compare element by element, so their order counts as well.
void expect_same(const settings& actual, const settings& expected) {
    EXPECT_EQ(actual.enabled, expected.enabled);
    for (std::size_t i = 0; i < std::size(expected.numbers); ++i)
        EXPECT_EQ(actual.numbers[i], expected.numbers[i]) << "number field " << i;
    EXPECT_EQ(actual.custom_extensions, expected.custom_extensions);
    EXPECT_EQ(actual.files, expected.files);
    EXPECT_EQ(actual.folders, expected.folders);
    EXPECT_EQ(actual.trusted_sources, expected.trusted_sources);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string contents_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RoundTrip : public ::testing::Test {
protected:
    // The registry is redirected before anything opens a key. The document starts with a foreign
    // section and no cloudscan section. The temporary stream closes at the end of its statement,
    // so the file is complete before the test body runs.
    void SetUp() override {
        import_test::use_registry_file(scratch_ / "registry");
        document_ = scratch_ / "config.xml";
        std::ofstream(document_, std::ios::binary)
            << "<orvane_configuration><orvane_version>6.0.0</orvane_version>"
               "<other_section><kept>1</kept></other_section></orvane_configuration>";
    }

    const test_support::scratch_directory scratch_;
    std::filesystem::path document_;
};

TEST_F(RoundTrip, ExportedSettingsComeBack) {
    settings exported;
    exported.enabled = 1;
    for (uint32_t i = 0; i < std::size(exported.numbers); ++i) exported.numbers[i] = 1000 + i;
    exported.numbers[type] = 0;
    exported.numbers[action] = 1;
    exported.numbers[on_error] = 0;
    exported.numbers[notification_type] = 2;
    exported.numbers[0] = 4294967295u;
    exported.numbers[submit_enabled] = 1;
    exported.numbers[use_custom] = 0;
    exported.custom_extensions = {u"exe", u"d\u00E4t", u"a,b"};
    exported.files = {u"C:\\z.txt", u"C:\\a b.txt", u"\\\\server\\share\\f"};
    exported.folders = {u"C:\\Zeta\\", u"C:\\alpha", u"C:\\Alpha\\"};
    exported.trusted_sources = {{u"Vendor <&> \"One\"", u"CN=One, O=\U0001F600"},
                                {std::u16string(260, u'x'), u"a]]>b"},
                                {u"Vendor <&> \"One\"", u"CN=One, O=\U0001F600"}};
    store(exported);
    ASSERT_EQ(ExportToXml(document_.u16string().c_str(), nullptr, nullptr), 0);

    // Different settings in place before the import, so that what comes back is the document's.
    settings before;
    before.enabled = 0;
    for (uint32_t i = 0; i < std::size(before.numbers); ++i) before.numbers[i] = 7;
    before.numbers[notification_type] = 1;
    before.custom_extensions = {u"old"};
    before.files = {u"C:\\old"};
    before.folders = {u"C:\\Old\\"};
    before.trusted_sources = {{u"Old", u"CN Old"}};
    store(before);
    ASSERT_EQ(ImportFromXml(document_.u16string().c_str(), nullptr, nullptr), 0);

    settings expected = exported;
    expected.numbers[notification_type] = before.numbers[notification_type];   // never exported
    expected.custom_extensions = {u"exe", u"d\u00E4t", u"a", u"b"};            // "," splits
    expected.files = {u"C:\\a b.txt", u"C:\\z.txt", u"\\\\server\\share\\f"};  // ordinal order
    expected.folders = {u"C:\\Alpha\\", u"C:\\Zeta\\",
                        u"C:\\alpha"};  // ordinal order, each as it was
    const settings imported = current();
    EXPECT_EQ(imported.enabled, expected.enabled);
    for (std::size_t i = 0; i < std::size(expected.numbers); ++i)
        EXPECT_EQ(imported.numbers[i], expected.numbers[i]) << "number field " << i;
    EXPECT_EQ(imported.custom_extensions, expected.custom_extensions);
    EXPECT_EQ(imported.files, expected.files);
    EXPECT_EQ(imported.folders, expected.folders);
    EXPECT_EQ(imported.trusted_sources, expected.trusted_sources);
}

// The enumerated fields come back as the words the document can say; a flag other than 0 or 1
// is not read back at all and keeps the value in place.
TEST_F(RoundTrip, ValuesWithoutAWordComeBackAsTheDefaultWord) {
    // The numbers not set below stay 0 and the lists stay empty. The values 5, 0 and 9 for type,
    // action and on_error are expected back as 1, 2 and 1.
    settings exported;
    exported.enabled = 0;
    exported.numbers[type] = 5;
    exported.numbers[action] = 0;
    exported.numbers[on_error] = 9;
    exported.numbers[submit_enabled] = 5;
    exported.numbers[use_custom] = 6;
    store(exported);
    ASSERT_EQ(ExportToXml(document_.u16string().c_str(), nullptr, nullptr), 0);
    // Copies the wordless numbers too: type is 5 in the registry before the import, so the 1 found
    // afterwards must come from the document.
    settings before = exported;
    before.enabled = 1;
    // One flag is 0 and the other 1, both unlike the exported 5 and 6. Finding them unchanged
    // shows that the import neither took the document's value nor forced a fixed one.
    before.numbers[submit_enabled] = 0;
    before.numbers[use_custom] = 1;
    store(before);
    ASSERT_EQ(ImportFromXml(document_.u16string().c_str(), nullptr, nullptr), 0);

    const settings imported = current();
    EXPECT_EQ(imported.enabled, 0u);
    EXPECT_EQ(imported.numbers[type], 1u);
    EXPECT_EQ(imported.numbers[action], 2u);
    EXPECT_EQ(imported.numbers[on_error], 1u);
    EXPECT_EQ(imported.numbers[submit_enabled], 0u);
    EXPECT_EQ(imported.numbers[use_custom], 1u);
    EXPECT_TRUE(imported.custom_extensions.empty());
    EXPECT_TRUE(imported.files.empty());
    EXPECT_TRUE(imported.folders.empty());
    EXPECT_TRUE(imported.trusted_sources.empty());
}

// A text, name or path that ends in a cut sequence (or in a Latin-1 letter, which the import
// reads as UTF-8) is stored ending in U+FFFD with nothing after it, and exported so.
TEST_F(RoundTrip, ATextEndingInACutSequenceEndsInOneReplacementCharacter) {
    const struct {
        const char* declaration;
        const char* tail;  // the bytes every text ends in
    } rows[] = {
        {"", "\xF0\x9F"},
        {"", "\xF0\x9F\x98"},
        {"", "\xE2"},
        {"", "\xE2\x82"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.declaration + ::testing::PrintToString(std::string(row.tail)));
        const std::string tail = row.tail;
        std::ofstream(document_, std::ios::binary)
            << row.declaration
            << "<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>"
            << "<submit_by_extensions><custom_extensions>exe,d" << tail
            << "</custom_extensions></submit_by_extensions>"
            << "<exceptions><trusted_sources><trusted_source><display_name>Vendor " << tail
            << "</display_name>"
            << "<signing_cert><common_name>CN " << tail
            << "</common_name></signing_cert></trusted_source>"
            << "</trusted_sources><folders><folder>C:\\Data" << tail << "</folder></folders>"
            << "<files><file>C:\\f" << tail
            << "</file></files></exceptions></cloudscan></orvane_configuration>";
        ASSERT_EQ(ImportFromXml(document_.u16string().c_str(), nullptr, nullptr), 0);
        const settings imported = current();
        EXPECT_EQ(imported.custom_extensions, (std::vector<std::u16string>{u"exe", u"d\uFFFD"}));
        EXPECT_EQ(imported.trusted_sources, (names{{u"Vendor \uFFFD", u"CN \uFFFD"}}));
        EXPECT_EQ(imported.folders, std::vector<std::u16string>{u"C:\\Data\uFFFD\\"});
        EXPECT_EQ(imported.files, std::vector<std::u16string>{u"C:\\f\uFFFD"});

        ASSERT_EQ(ExportToXml(document_.u16string().c_str(), nullptr, nullptr), 0);
        const std::string exported = contents_of(document_);
        for (const char* text :
             {">exe,d\xEF\xBF\xBD<", "[Vendor \xEF\xBF\xBD]]>", "[CN \xEF\xBF\xBD]]>",
              "[C:\\Data\xEF\xBF\xBD\\]]>", "[C:\\f\xEF\xBF\xBD]]>"})
            EXPECT_NE(exported.find(text), std::string::npos)
                << ::testing::PrintToString(std::string(text)) << " in\n"
                << exported;
    }
}

// A document that gives one value, imported on a fresh registry: every other setting stays the
// product's default, and the export writes the same settings.
TEST_F(RoundTrip, APartialImportOnAFreshRegistryKeepsTheDefaults) {
    // Opening the stream truncates the file, so this replaces the document that SetUp wrote.
    std::ofstream(document_, std::ios::binary)
        << "<orvane_configuration><orvane_version>6.0.0</orvane_version>"
           "<cloudscan><detect_level>5</detect_level></cloudscan></orvane_configuration>";
    ASSERT_EQ(ImportFromXml(document_.u16string().c_str(), nullptr, nullptr), 0);

    // Flag 1 gives the defaults whatever the registry holds, so they can be fetched after the
    // import as well.
    settings expected = filled(1);
    expected.numbers[0] = 5;  // detect_level
    expect_same(current(), expected);

    ASSERT_EQ(ExportToXml(document_.u16string().c_str(), nullptr, nullptr), 0);
    const std::string exported = contents_of(document_);
    // Of these, only detect_level was in the imported document. The others show that the export
    // also writes defaults, with type given as its word and not as a number.
    for (const char* element : {"<enabled>1</enabled>", "<detect_level>5</detect_level>",
                                "<response_timeout>30</response_timeout>", "<type>cloud</type>"})
        EXPECT_NE(exported.find(element), std::string::npos) << element << " in\n" << exported;
}

}  // namespace

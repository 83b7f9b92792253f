// The host library stand-in against the registry stand-in: the defaults, the overlay of what is
// stored, the round trip through the settings key, the release of every block, and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/registry.h"
#include "settings/korvel.h"
#include "settings/name_field.h"
#include "tests/support/record_blocks.h"
#include "tests/support/scratch_directory.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr const char16_t* settings_path = u"software\\Halvex\\Orvane\\OV_CLOUDSCAN";
// Both rights, because the tests write and read back through the same handle.
constexpr uint32_t read_write = platform::key_read | platform::key_write;

// Each test starts from a registry without the settings key: here a file of its own, on Windows
// the real registry with the key removed (so there the tests run one at a time).
void start_from_an_empty_registry(const std::filesystem::path& file) {
#if defined(_WIN32)
    (void)file;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"software\\Halvex\\Orvane\\OV_CLOUDSCAN");
#else
    ::setenv("CLOUDSCAN_REGISTRY", file.c_str(), 1);
#endif
}

using strings = std::vector<std::u16string>;

trusted_source_entry* make_sources(
    const std::vector<std::pair<std::u16string, std::u16string>>& sources) {
    return record_blocks::make_trusted_sources(sources);
}

// The reserved stretches, which the library never reads or writes.
struct reserved_view {
    // Points into the record it was taken from, so it is valid only while that record exists.
    const uint8_t* start;
    std::size_t length;
};
// Painting and checking both go through this list, so a reserved member added to the record is
// covered only once it is listed here.
std::vector<reserved_view> reserved_of(const cloudscan_settings& record) {
    return {{record.reserved_8, sizeof record.reserved_8},
            {record.reserved_16, sizeof record.reserved_16},
            {record.reserved_36, sizeof record.reserved_36},
            {record.reserved_76, sizeof record.reserved_76},
            {record.reserved_104, sizeof record.reserved_104}};
}

// Fills with 0xA5 and not with zero, so that a library call that cleared the whole record would be
// noticed. The const_cast is sound because the record itself comes in as non-const.
void paint_reserved(cloudscan_settings& record) {
    for (const auto& stretch : reserved_of(record))
        std::memset(const_cast<uint8_t*>(stretch.start), 0xA5, stretch.length);
}

// A failing ASSERT leaves this function only, after the first wrong byte; the calling test carries
// on.
void expect_reserved_painted(const cloudscan_settings& record) {
    for (const auto& stretch : reserved_of(record))
        for (std::size_t i = 0; i < stretch.length; ++i) ASSERT_EQ(stretch.start[i], 0xA5);
}

// Pairs a member with its name, so that a failure in a loop over the fields says which one is
// wrong.
struct number_field {
    const char* name;
    uint32_t cloudscan_settings::*member;
};
// The order is shared with the defaults array in the first test and with settings_view::numbers,
// where index 0 is taken to be detect_level.
const number_field number_fields[] = {
    {"detect_level", &cloudscan_settings::detect_level},
    {"response_timeout", &cloudscan_settings::response_timeout},
    {"executables_on_removable_media", &cloudscan_settings::executables_on_removable_media},
    {"executables_on_mapped_nw_drives", &cloudscan_settings::executables_on_mapped_nw_drives},
    {"web_downloads", &cloudscan_settings::web_downloads},
    {"email_downloads", &cloudscan_settings::email_downloads},
    {"type", &cloudscan_settings::type},
    {"action", &cloudscan_settings::action},
    {"on_error", &cloudscan_settings::on_error},
    {"exclude_files_from_trusted_sources", &cloudscan_settings::exclude_files_from_trusted_sources},
    {"notification_type", &cloudscan_settings::notification_type},
    {"exclude_files_and_folders", &cloudscan_settings::exclude_files_and_folders},
    {"submit_by_extensions_enabled", &cloudscan_settings::submit_by_extensions_enabled},
    {"use_custom_extensions", &cloudscan_settings::use_custom_extensions},
};

class Korvel : public ::testing::Test {
protected:
    void SetUp() override { start_from_an_empty_registry(scratch / "registry.txt"); }
    void TearDown() override {
        if (key != nullptr) platform::reg_close_key(key);
    }

    HKEY settings_key() {
        if (key == nullptr) {
            EXPECT_EQ(platform::reg_create_key(platform::local_machine_key(), settings_path,
                                               read_write, &key),
                      0);
        }
        return key;
    }
    void store_dword(const char16_t* name, uint32_t value) {
        ASSERT_EQ(platform::reg_set_value(settings_key(), name, platform::reg_dword, &value,
                                          sizeof value),
                  0);
    }
    void store_units(const char16_t* name, const std::u16string& units) {
        ASSERT_EQ(
            platform::reg_set_value(settings_key(), name, platform::reg_multi_sz, units.data(),
                                    static_cast<uint32_t>(units.size() * sizeof(char16_t))),
            0);
    }
    int32_t query(const char16_t* name, std::vector<uint8_t>& data, uint32_t& type) {
        uint32_t size = 0;
        int32_t status = platform::reg_query_value(settings_key(), name, &type, nullptr, &size);
        if (status != 0) return status;
        data.resize(size);
        return platform::reg_query_value(settings_key(), name, &type, data.data(), &size);
    }

    test_support::scratch_directory scratch;
    korvel_record owner;  // released through the host library after each test
    // A reference into owner, so it must stay declared after it: members are initialized in the
    // order of declaration.
    cloudscan_settings& record = owner.get();
    HKEY key = nullptr;
};

TEST_F(Korvel, FlagOneFillsTheProductDefaultsWhateverIsStored) {
    store_dword(u"detect_level", 9);
    store_dword(u"enabled", 0);
    paint_reserved(record);
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 1), 0);

    const uint32_t defaults[] = {3, 30, 1, 1, 1, 1, 1, 2, 1, 0, 1, 0, 0, 0};  // as number_fields
    static_assert(std::size(defaults) == std::size(number_fields));
    for (std::size_t i = 0; i < std::size(defaults); ++i)
        EXPECT_EQ(record.*number_fields[i].member, defaults[i]) << number_fields[i].name;
    EXPECT_EQ(record.enabled, 1u);
    EXPECT_EQ(record_blocks::read_multi_string(record.custom_extensions),
              (strings{u"exe", u"dll", u"js", u"vbs", u"ps1"}));
    ASSERT_NE(record.files, nullptr);
    ASSERT_NE(record.folders, nullptr);
    EXPECT_EQ(record.files[0], u'\0');
    EXPECT_EQ(record.folders[0], u'\0');
    EXPECT_EQ(record.trusted_source_count, 0u);
    EXPECT_EQ(record.trusted_sources, nullptr);
    expect_reserved_painted(record);
}

TEST_F(Korvel, EveryFieldListAndTrustedSourceSurvivesSetThenGet) {
    cloudscan_settings stored{};
    paint_reserved(stored);
    uint32_t next = 101;
    for (const auto& field : number_fields) stored.*field.member = next++;
    stored.enabled = 0;
    const strings extensions{u"exe", u"ps1", u"\u00e9t\u00e9"};
    const strings files{u"C:\\Temp\\a \"b\".exe", u"\\\\server\\share\\x"};
    const strings folders{u"C:\\Program Files\\Caf\u00e9\\"};
    stored.custom_extensions = record_blocks::make_multi_string(extensions);
    stored.files = record_blocks::make_multi_string(files);
    stored.folders = record_blocks::make_multi_string(folders);
    const std::u16string longest(260, u'x');
    stored.trusted_sources = make_sources({{u"Vendor, Inc.", u"CN=Vendor"},
                                           {u"only a display name", u""},  // not a trusted source
                                           {longest, longest + u"cut"}});
    stored.trusted_source_count = 3;
    EXPECT_EQ(cfg_set_cloudscan_settings_to_key(settings_key(), &stored), 0);
    expect_reserved_painted(stored);

    paint_reserved(record);
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 1), 0);
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
    for (const auto& field : number_fields)
        EXPECT_EQ(record.*field.member, stored.*field.member) << field.name;
    EXPECT_EQ(record.enabled, 1u) << "no \"enabled\" is stored, so the default stays";
    EXPECT_EQ(record_blocks::read_multi_string(record.custom_extensions), extensions);
    EXPECT_EQ(record_blocks::read_multi_string(record.files), files);
    EXPECT_EQ(record_blocks::read_multi_string(record.folders), folders);
    ASSERT_EQ(record.trusted_source_count, 2u);
    EXPECT_EQ(name_field_text(record.trusted_sources[0].display_name), u"Vendor, Inc.");
    EXPECT_EQ(name_field_text(record.trusted_sources[0].common_name), u"CN=Vendor");
    EXPECT_EQ(name_field_text(record.trusted_sources[1].display_name), longest);
    EXPECT_EQ(name_field_text(record.trusted_sources[1].common_name), longest);
    expect_reserved_painted(record);
    cfg_free_cloudscan_settings(&stored);
}

TEST_F(Korvel, SetNeverWritesEnabledAndGetReadsTheModulesValue) {
    cloudscan_settings stored{};
    // Set to 1 while the registry later holds 0: if the set call wrote the field, the stored bytes
    // checked below would no longer be all zero.
    stored.enabled = 1;
    ASSERT_EQ(cfg_set_cloudscan_settings_to_key(settings_key(), &stored), 0);
    std::vector<uint8_t> data;
    uint32_t type = 0;
    EXPECT_EQ(query(u"enabled", data, type), platform::status::not_found);

    store_dword(u"enabled", 0);  // as the module's commit writes it
    ASSERT_EQ(cfg_set_cloudscan_settings_to_key(settings_key(), &stored), 0);
    ASSERT_EQ(query(u"enabled", data, type), 0);
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 0}));

    // Makes sure that the 0 expected after the fill is read from the registry and is not left over
    // in the record.
    record.enabled = 1;
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
    EXPECT_EQ(record.enabled, 0u);
}

TEST_F(Korvel, NullListsAreStoredAsEmptyLists) {
    cloudscan_settings stored{};
    // A count without an array must not make the library read through the null pointer.
    stored.trusted_source_count = 5;  // with no array there is nothing to store
    ASSERT_EQ(cfg_set_cloudscan_settings_to_key(settings_key(), &stored), 0);
    for (const char16_t* name : {u"custom_extensions", u"files", u"folders", u"trusted_sources"}) {
        std::vector<uint8_t> data;
        uint32_t type = 0;
        ASSERT_EQ(query(name, data, type), 0);
        EXPECT_EQ(type, platform::reg_multi_sz);
        // Two zero bytes are one UTF-16 terminator, which is how an empty list is stored. The
        // value exists, so it is not the same as one never stored.
        EXPECT_EQ(data, (std::vector<uint8_t>{0, 0}));
    }
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
    ASSERT_NE(record.files, nullptr);
    EXPECT_EQ(record.files[0], u'\0');
    EXPECT_EQ(record.trusted_source_count, 0u);
}

// A record's settings by content, so that records holding different blocks compare.
struct settings_view {
    uint32_t enabled = 0;
    std::vector<uint32_t> numbers;  // as number_fields
    strings custom_extensions, files, folders;
    std::vector<std::pair<std::u16string, std::u16string>> trusted_sources;
    bool operator==(const settings_view& other) const {
        return enabled == other.enabled && numbers == other.numbers &&
               custom_extensions == other.custom_extensions && files == other.files &&
               folders == other.folders && trusted_sources == other.trusted_sources;
    }
};

void PrintTo(const settings_view& view, std::ostream* os) {
    *os << "enabled " << view.enabled << ", numbers";
    for (const uint32_t number : view.numbers) *os << " " << number;
    *os << ", " << view.custom_extensions.size() << " extensions, " << view.files.size()
        << " files, " << view.folders.size() << " folders, " << view.trusted_sources.size()
        << " trusted sources";
}

// Copies the text out of the record's blocks, so the view stays valid after they are replaced or
// released.
settings_view view_of(const cloudscan_settings& record) {
    settings_view view;
    view.enabled = record.enabled;
    for (const auto& field : number_fields) view.numbers.push_back(record.*field.member);
    view.custom_extensions = record_blocks::read_multi_string(record.custom_extensions);
    view.files = record_blocks::read_multi_string(record.files);
    view.folders = record_blocks::read_multi_string(record.folders);
    for (uint32_t i = 0; i < record.trusted_source_count; ++i)
        view.trusted_sources.emplace_back(name_field_text(record.trusted_sources[i].display_name),
                                          name_field_text(record.trusted_sources[i].common_name));
    return view;
}

// Uses a record of its own, so the fixture's record is not disturbed. The view is complete before
// that record is released on return.
settings_view product_defaults() {
    korvel_record record;
    EXPECT_EQ(cfg_get_cloudscan_settings(&record.get(), 1), 0);
    return view_of(record.get());
}

// A value never stored reads as its default whether flag 0 comes alone (import, show) or after
// flag 1 (export), so all three agree on a fresh registry and after a partial import. The record
// holds blocks beforehand: under the sanitizers one replaced and not released shows as a leak.
TEST_F(Korvel, FlagZeroReadsTheDefaultOfEveryValueNeverStored) {
    const settings_view defaults = product_defaults();
    // The defaults with just the three values changed that the last row stores; all else must
    // still read as the default.
    settings_view partly_stored = defaults;
    partly_stored.numbers[0] = 9;  // detect_level
    partly_stored.folders = {u"D:\\data"};
    partly_stored.trusted_sources = {{u"Name", u"CN=Name"}};
    // Each row adds to what the one before left in the registry.
    const struct {
        const char* registry_holds;
        std::function<void()> prepare;
        // A reference to one of the two views above, which therefore have to outlive the rows.
        const settings_view& expected;
    } rows[] = {
        {"nothing", [] {}, defaults},
        {"an empty settings key", [this] { settings_key(); }, defaults},
        {"a partial import's values",
         [this] {
             store_dword(u"detect_level", 9);
             // The length is given because the string holds zero units, at which a constructor
             // without a length would stop: 7 units of path and 2 terminators make 9.
             store_units(u"folders", std::u16string(u"D:\\data\0\0", 9));
             // A source is stored as two consecutive strings, display name then common name: 4 + 1
             // + 7 + 1 units and the closing terminator make 14.
             store_units(u"trusted_sources", std::u16string(u"Name\0CN=Name\0\0", 14));
         },
         partly_stored},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registry_holds);
        // Runs once per row, outside the inner loop, so both ways of filling read the same
        // registry.
        row.prepare();
        for (const bool defaults_first : {false, true}) {
            SCOPED_TRACE(defaults_first ? "flag 1, then flag 0" : "flag 0 alone");
            // Releases what the previous pass left, before the assignments below overwrite the
            // pointers and the blocks could no longer be freed.
            cfg_free_cloudscan_settings(&record);
            // Neither 5 nor 77 is a default or a stored value, so a field the fill skipped would
            // show in the comparison. The files and trusted sources start with blocks, the other
            // two lists as null, which covers both starting states.
            record.enabled = 5;
            record.detect_level = 77;
            record.files = record_blocks::make_multi_string({u"C:\\held"});
            record.trusted_sources = make_sources({{u"held", u"held"}});
            record.trusted_source_count = 1;
            paint_reserved(record);
            if (defaults_first) {
                ASSERT_EQ(cfg_get_cloudscan_settings(&record, 1), 0);
            }
            ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
            EXPECT_EQ(view_of(record), row.expected);
            expect_reserved_painted(record);
        }
    }
}

// Everything stored: a fill replaces every block the one before made.
TEST_F(Korvel, FillsReplaceEveryBlockOfTheRecord) {
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 1), 0);
    record.detect_level = 9;
    // Stores the whole record, lists included, so the flag 0 fills below find a stored value for
    // each list.
    ASSERT_EQ(cfg_set_cloudscan_settings_to_key(settings_key(), &record), 0);
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 1), 0);
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
    EXPECT_EQ(record.detect_level, 9u);
    // A second flag 0 fill in a row has to replace the blocks that the same kind of fill made.
    ASSERT_EQ(cfg_get_cloudscan_settings(&record, 0), 0);
    EXPECT_EQ(record.detect_level, 9u);
}

// Values of the wrong type or size are not taken: they read as their defaults, the fill reports
// a failure, and nothing crashes. A list whose bytes lack their terminators still reads.
TEST_F(Korvel, UnusableValuesReadAsTheirDefaults) {
    const settings_view defaults = product_defaults();
    const uint8_t three[] = {1, 2, 3};
    ASSERT_EQ(
        platform::reg_set_value(settings_key(), u"detect_level", platform::reg_dword, three, 3), 0);
    const uint32_t number = 7;
    ASSERT_EQ(platform::reg_set_value(settings_key(), u"type", platform::reg_binary, &number, 4),
              0);
    ASSERT_EQ(platform::reg_set_value(settings_key(), u"files", platform::reg_dword, &number, 4),
              0);
    const char16_t unterminated[] = {u'a', u'b'};
    ASSERT_EQ(platform::reg_set_value(settings_key(), u"folders", platform::reg_multi_sz,
                                      unterminated, 4),
              0);
    record.detect_level = 77;
    EXPECT_NE(cfg_get_cloudscan_settings(&record, 0), 0);
    settings_view expected = defaults;
    expected.folders = {u"ab"};
    EXPECT_EQ(view_of(record), expected);
}

TEST_F(Korvel, BadArgumentsAndFailedWritesAreReportedNotFatal) {
    cloudscan_settings stored{};
    EXPECT_NE(cfg_set_cloudscan_settings_to_key(nullptr, &stored), 0);
    EXPECT_NE(cfg_set_cloudscan_settings_to_key(settings_key(), nullptr), 0);
    HKEY reader = nullptr;
    ASSERT_EQ(platform::reg_open_key(platform::local_machine_key(), settings_path,
                                     platform::key_read, &reader),
              0);
    EXPECT_NE(cfg_set_cloudscan_settings_to_key(reader, &stored), 0);
    platform::reg_close_key(reader);
    EXPECT_NE(cfg_set_cloudscan_settings_to_key(reader, &stored), 0);  // closed

    EXPECT_NE(cfg_get_cloudscan_settings(nullptr, 0), 0);
    EXPECT_NE(cfg_get_cloudscan_settings(&record, 2), 0);
    EXPECT_EQ(record.detect_level, 0u);
    cfg_free_cloudscan_settings(nullptr);
}

TEST_F(Korvel, FreeReleasesEveryPointerFieldAndNullsIt) {
    paint_reserved(record);
    record.custom_extensions =
        record_blocks::make_multi_string({u"exe"});  // blocks the module put there
    record.files = record_blocks::make_multi_string({});
    record.folders = record_blocks::make_multi_string({u"C:\\"});
    record.trusted_sources = make_sources({{u"a", u"b"}});
    record.trusted_source_count = 1;
    cfg_free_cloudscan_settings(&record);
    EXPECT_EQ(record.custom_extensions, nullptr);
    EXPECT_EQ(record.files, nullptr);
    EXPECT_EQ(record.folders, nullptr);
    EXPECT_EQ(record.trusted_sources, nullptr);
    EXPECT_EQ(record.trusted_source_count, 0u);
    expect_reserved_painted(record);
    cfg_free_cloudscan_settings(&record);  // again: nothing left to release
}

TEST(KorvelLog, WritesOneLinePerCallWithTheIdentifier) {
    void* handle = log_initialize(u"OV_CONFIGD");
    ASSERT_NE(handle, nullptr);
    struct row {
        const char* what;
        void (*call)(void* handle);
        const char* expected;
    };
    const row rows[] = {
        {"fixed text", [](void* h) { log_debug(h, u"Cannot load file\n"); },
         "OV_CONFIGD: Cannot load file\n"},
        {"wide path",
         [](void* h) {
             log_debug_fmt(h, u"Failed to parse config file (%s)\n",
                           u"C:\\caf\u00e9\\\U0001F600.xml");
         },
         "OV_CONFIGD: Failed to parse config file (C:\\caf\xc3\xa9\\\xf0\x9f\x98\x80.xml)\n"},
        {"percent and numbers", [](void* h) { log_debug_fmt(h, u"100%% %d %u %x\n", -5, 7u); },
         "OV_CONFIGD: 100% -5 7 %x\n"},
        {"null string",
         [](void* h) { log_debug_fmt(h, u"(%s)\n", static_cast<const char16_t*>(nullptr)); },
         "OV_CONFIGD: ((null))\n"},
        {"no line end", [](void* h) { log_debug(h, u"unfinished"); }, "OV_CONFIGD: unfinished\n"},
        {"null handle",
         [](void*) {
             log_debug(nullptr, u"x\n");
             log_debug_fmt(nullptr, u"%s\n", u"y");
         },
         ""},
        {"null message",
         [](void* h) {
             log_debug(h, nullptr);
             log_debug_fmt(h, nullptr);
         },
         ""},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        ::testing::internal::CaptureStderr();
        entry.call(handle);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), entry.expected);
    }
    log_deinitialize(handle);
}

}  // namespace

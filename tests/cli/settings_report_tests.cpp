// What the command prints about a settings record: show as text and JSON, and the report of an
// import's changes. The record is built here; korvel is not involved.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "host/cli/json_report.h"
#include "host/cli/settings_report.h"
#include "host/cli/settings_snapshot.h"

namespace {

// Multi-string blocks: the literal's own NUL ends the list.
const char16_t extensions[] = u"ps1\0js\0";
const char16_t folders[] = u"C:\\Data\\\0\\\\server\\share\\\0E:\\Pr\u00FCfung\\\0";
const char16_t files[] = u"C:\\Tools\\agent.exe\0";
const char16_t empty_list[] = u"";

void set_name(char16_t (&field)[trusted_source_name_units], const std::u16string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

struct SettingsReport : ::testing::Test {
    cloudscan_settings record{};
    trusted_source_entry sources[2]{};

    SettingsReport() {
        record.enabled = 1;
        record.notification_type = 2;
        record.detect_level = 3;
        record.type = 1;
        record.response_timeout = 120;
        record.executables_on_removable_media = 1;
        record.executables_on_mapped_nw_drives = 0;
        record.web_downloads = 2;
        record.email_downloads = 4294967295u;
        record.action = 2;
        record.on_error = 0;
        record.submit_by_extensions_enabled = 1;
        record.use_custom_extensions = 1;
        record.custom_extensions = const_cast<char16_t*>(extensions);
        record.exclude_files_from_trusted_sources = 1;
        set_name(sources[0].display_name, u"Halvex Update Service");
        set_name(sources[0].common_name, u"Halvex Software Signing");
        set_name(sources[1].display_name, u"Build \"tools\"");
        set_name(sources[1].common_name, u"Halvex\tBuild");
        record.trusted_sources = sources;
        record.trusted_source_count = 2;
        record.exclude_files_and_folders = 7;
        record.folders = const_cast<char16_t*>(folders);
        record.files = const_cast<char16_t*>(files);
    }

    std::string text() const {
        std::ostringstream out;
        cli::print_settings(out, cli::snapshot_of(record));
        return out.str();
    }
};

TEST_F(SettingsReport, ShowListsEverySettingInTheSectionsOrder) {
    EXPECT_EQ(text(),
              "enabled: 1\n"
              "notification_type: 2\n"
              "detect_level: 3\n"
              "type: 1 (cloud)\n"
              "response_timeout: 120\n"
              "when/executables_on_removable_media: 1\n"
              "when/executables_on_mapped_nw_drives: 0\n"
              "when/web_downloads: 2\n"
              "when/email_downloads: 4294967295\n"
              "remediation/action: 2 (quarantine)\n"
              "remediation/on_error: 0 (allow)\n"
              "submit_by_extensions/enabled: 1\n"
              "submit_by_extensions/use_custom_extensions: 1\n"
              "submit_by_extensions/custom_extensions: 2 items\n"
              "  \"ps1\"\n"
              "  \"js\"\n"
              "exceptions/exclude_files_from_trusted_sources: 1\n"
              "exceptions/trusted_sources: 2 entries\n"
              "  \"Halvex Update Service\", common name \"Halvex Software Signing\"\n"
              "  \"Build \"tools\"\", common name \"Halvex\\x09Build\"\n"
              "exceptions/exclude_files_and_folders: 7\n"
              "exceptions/folders: 3 items\n"
              "  \"C:\\\\Data\\\\\"\n"
              "  \"\\\\\\\\server\\\\share\\\\\"\n"
              "  \"E:\\\\Pr\xC3\xBC"
              "fung\\\\\"\n"
              "exceptions/files: 1 item\n"
              "  \"C:\\\\Tools\\\\agent.exe\"\n");
}

TEST_F(SettingsReport, ValuesWithoutAWordAndEmptyListsShowAsSuch) {
    record.type = 7;
    record.action = 0;
    record.on_error = 1;
    record.custom_extensions = nullptr;  // a null block is an empty list
    record.folders = const_cast<char16_t*>(empty_list);
    record.files = nullptr;
    record.trusted_source_count = 0;  // the array is not read when the count is 0
    record.trusted_sources = reinterpret_cast<trusted_source_entry*>(0x1);
    const std::string shown = text();
    for (const char* line :
         {"\ntype: 7\n", "\nremediation/action: 0\n", "\nremediation/on_error: 1 (block)\n",
          "\nsubmit_by_extensions/custom_extensions: none\n",
          "\nexceptions/trusted_sources: none\n", "\nexceptions/folders: none\n",
          "\nexceptions/files: none\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    }
    std::ostringstream json;
    cli::print_settings_json(json, cli::snapshot_of(record));
    for (const char* member : {"\n  \"type\": 7,\n  \"type_word\": null,\n",
                               "\n    \"action\": 0,\n    \"action_word\": null,\n",
                               "\n    \"on_error\": 1,\n    \"on_error_word\": \"block\"\n"}) {
        EXPECT_NE(json.str().find(member), std::string::npos) << member << "\nin\n" << json.str();
    }
}

// A name that fills its whole field has no NUL: it is read to the field's end, not into the
// neighbouring field.
TEST_F(SettingsReport, ANameFillingItsFieldStopsAtTheField) {
    for (char16_t& unit : sources[0].display_name) unit = u'x';
    const cli::settings_snapshot snapshot = cli::snapshot_of(record);
    const cli::setting& entries = snapshot[15];
    ASSERT_EQ(entries.path(), "exceptions/trusted_sources");
    EXPECT_EQ(entries.sources[0].display_name, std::u16string(trusted_source_name_units, u'x'));
    EXPECT_EQ(entries.sources[0].common_name, u"Halvex Software Signing");
}

TEST_F(SettingsReport, JsonNestsTheGroupsAndEscapesText) {
    set_name(sources[1].common_name, u"back\\slash \"q\" \u00FC\n\x01");
    record.files = nullptr;
    std::ostringstream out;
    cli::print_settings_json(out, cli::snapshot_of(record));
    EXPECT_EQ(out.str(),
              "{\n"
              "  \"enabled\": 1,\n"
              "  \"notification_type\": 2,\n"
              "  \"detect_level\": 3,\n"
              "  \"type\": 1,\n"
              "  \"type_word\": \"cloud\",\n"
              "  \"response_timeout\": 120,\n"
              "  \"when\": {\n"
              "    \"executables_on_removable_media\": 1,\n"
              "    \"executables_on_mapped_nw_drives\": 0,\n"
              "    \"web_downloads\": 2,\n"
              "    \"email_downloads\": 4294967295\n"
              "  },\n"
              "  \"remediation\": {\n"
              "    \"action\": 2,\n"
              "    \"action_word\": \"quarantine\",\n"
              "    \"on_error\": 0,\n"
              "    \"on_error_word\": \"allow\"\n"
              "  },\n"
              "  \"submit_by_extensions\": {\n"
              "    \"enabled\": 1,\n"
              "    \"use_custom_extensions\": 1,\n"
              "    \"custom_extensions\": [\n"
              "      \"ps1\",\n"
              "      \"js\"\n"
              "    ]\n"
              "  },\n"
              "  \"exceptions\": {\n"
              "    \"exclude_files_from_trusted_sources\": 1,\n"
              "    \"trusted_sources\": [\n"
              "      {\"display_name\": \"Halvex Update Service\", "
              "\"common_name\": \"Halvex Software Signing\"},\n"
              "      {\"display_name\": \"Build \\\"tools\\\"\", "
              "\"common_name\": \"back\\\\slash \\\"q\\\" \xC3\xBC\\n\\u0001\"}\n"
              "    ],\n"
              "    \"exclude_files_and_folders\": 7,\n"
              "    \"folders\": [\n"
              "      \"C:\\\\Data\\\\\",\n"
              "      \"\\\\\\\\server\\\\share\\\\\",\n"
              "      \"E:\\\\Pr\xC3\xBC"
              "fung\\\\\"\n"
              "    ],\n"
              "    \"files\": []\n"
              "  }\n"
              "}\n");
}

struct report_case {
    const char* title;
    void (*change)(cloudscan_settings& record, trusted_source_entry* sources);
    cli::import_mode mode;
    std::size_t changed;
    const char* report;
};

const char16_t other_folders[] = u"C:\\Data\\\0D:\\New\\\0";
const char16_t reordered_extensions[] = u"js\0ps1\0";
const char16_t doubled_extensions[] = u"ps1\0js\0js\0";

TEST_F(SettingsReport, ImportReportNamesEachChangedSettingWithOldAndNewValue) {
    const report_case cases[] = {
        {"nothing", [](cloudscan_settings&, trusted_source_entry*) {}, cli::import_mode::applied, 0,
         "Nothing changed.\n"},
        {"nothing, dry run", [](cloudscan_settings&, trusted_source_entry*) {},
         cli::import_mode::dry_run, 0,
         "Nothing would change (dry run: the registry file /var/lib/registry.txt is left as it "
         "was).\n"},
        {"numbers and words",
         [](cloudscan_settings& r, trusted_source_entry*) {
             r.enabled = 0;
             r.type = 0;
             r.web_downloads = 3;
         },
         cli::import_mode::applied, 3,
         "3 settings changed:\n"
         "  enabled: 1 -> 0\n"
         "  type: 1 (cloud) -> 0 (appliance)\n"
         "  when/web_downloads: 2 -> 3\n"},
        {"a list: only the items removed and added",
         [](cloudscan_settings& r, trusted_source_entry*) {
             r.folders = const_cast<char16_t*>(other_folders);
         },
         cli::import_mode::dry_run, 1,
         "1 setting would change (dry run: the registry file /var/lib/registry.txt is left as it "
         "was):\n"
         "  exceptions/folders: 3 items -> 2 items\n"
         "    - \"\\\\\\\\server\\\\share\\\\\"\n"
         "    - \"E:\\\\Pr\xC3\xBC"
         "fung\\\\\"\n"
         "    + \"D:\\\\New\\\\\"\n"},
        {"a list whose items only moved",
         [](cloudscan_settings& r, trusted_source_entry*) {
             r.custom_extensions = const_cast<char16_t*>(reordered_extensions);
         },
         cli::import_mode::applied, 1,
         "1 setting changed:\n"
         "  submit_by_extensions/custom_extensions: 2 items -> 2 items\n"
         "    kept, in a new order: \"js\", \"ps1\"\n"},
        {"a list gaining a second equal item",
         [](cloudscan_settings& r, trusted_source_entry*) {
             r.custom_extensions = const_cast<char16_t*>(doubled_extensions);
         },
         cli::import_mode::applied, 1,
         "1 setting changed:\n"
         "  submit_by_extensions/custom_extensions: 2 items -> 3 items\n"
         "    + \"js\"\n"},
        {"emptied lists",
         [](cloudscan_settings& r, trusted_source_entry*) {
             r.files = nullptr;
             r.custom_extensions = const_cast<char16_t*>(empty_list);
         },
         cli::import_mode::applied, 2,
         "2 settings changed:\n"
         "  submit_by_extensions/custom_extensions: 2 items -> none\n"
         "    - \"ps1\"\n"
         "    - \"js\"\n"
         "  exceptions/files: 1 item -> none\n"
         "    - \"C:\\\\Tools\\\\agent.exe\"\n"},
        {"a trusted source renamed",
         [](cloudscan_settings&, trusted_source_entry* s) {
             set_name(s[0].common_name, u"Halvex Signing 2");
         },
         cli::import_mode::applied, 1,
         "1 setting changed:\n"
         "  exceptions/trusted_sources: 2 entries -> 2 entries\n"
         "    - \"Halvex Update Service\", common name \"Halvex Software Signing\"\n"
         "    + \"Halvex Update Service\", common name \"Halvex Signing 2\"\n"},
    };
    const cli::settings_snapshot before = cli::snapshot_of(record);
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.title);
        cloudscan_settings changed = record;
        trusted_source_entry changed_sources[2] = {sources[0], sources[1]};
        changed.trusted_sources = changed_sources;
        c.change(changed, changed_sources);
        std::ostringstream out;
        EXPECT_EQ(cli::print_import_report(out, before, cli::snapshot_of(changed), c.mode,
                                           "/var/lib/registry.txt"),
                  c.changed);
        EXPECT_EQ(out.str(), c.report);
    }
}

// Texts are compared as korvel stored them: two lone surrogates print alike (U+FFFD) but are
// different values, and a change from one to the other is a change.
TEST_F(SettingsReport, ListsAreComparedAsStoredNotAsPrinted) {
    static const char16_t high[] = u"C:\\a\xD800\\\0";
    static const char16_t low[] = u"C:\\a\xDC00\\\0";
    record.files = const_cast<char16_t*>(high);
    const cli::settings_snapshot before = cli::snapshot_of(record);
    cloudscan_settings changed = record;
    changed.files = const_cast<char16_t*>(low);
    std::ostringstream out;
    EXPECT_EQ(cli::print_import_report(out, before, cli::snapshot_of(changed),
                                       cli::import_mode::applied, ""),
              1u);
    EXPECT_EQ(out.str(),
              "1 setting changed:\n"
              "  exceptions/files: 1 item -> 1 item\n"
              "    - \"C:\\\\a\xEF\xBF\xBD\\\\\"\n"
              "    + \"C:\\\\a\xEF\xBF\xBD\\\\\"\n");
    std::ostringstream same;
    EXPECT_EQ(cli::print_import_report(same, before, cli::snapshot_of(record),
                                       cli::import_mode::applied, ""),
              0u);
}

// The JSON report carries every value in full, the words of coded values, and for a list what
// it lost and gained; the path of the document and of the registry file are JSON strings.
TEST_F(SettingsReport, ImportJsonGivesOldNewAndTheListsDifference) {
    const cli::settings_snapshot before = cli::snapshot_of(record);
    cloudscan_settings changed = record;
    trusted_source_entry changed_sources[1] = {sources[1]};
    changed.trusted_sources = changed_sources;
    changed.trusted_source_count = 1;
    changed.type = 9;
    changed.on_error = 1;
    changed.folders = const_cast<char16_t*>(other_folders);
    std::ostringstream out;
    EXPECT_EQ(
        cli::print_import_json(out, before, cli::snapshot_of(changed), cli::import_mode::dry_run,
                               "C:\\site \"a\".xml", "/var/lib/registry.txt", {}, false),
        4u);
    EXPECT_EQ(out.str(),
              "{\n"
              "  \"file\": \"C:\\\\site \\\"a\\\".xml\",\n"
              "  \"dry_run\": true,\n"
              "  \"registry_file\": \"/var/lib/registry.txt\",\n"
              "  \"refused\": false,\n"
              "  \"changed\": true,\n"
              "  \"changes\": [\n"
              "    {\n"
              "      \"setting\": \"type\",\n"
              "      \"old\": 1,\n"
              "      \"new\": 9,\n"
              "      \"old_word\": \"cloud\",\n"
              "      \"new_word\": null\n"
              "    },\n"
              "    {\n"
              "      \"setting\": \"remediation/on_error\",\n"
              "      \"old\": 0,\n"
              "      \"new\": 1,\n"
              "      \"old_word\": \"allow\",\n"
              "      \"new_word\": \"block\"\n"
              "    },\n"
              "    {\n"
              "      \"setting\": \"exceptions/trusted_sources\",\n"
              "      \"old\": [{\"display_name\": \"Halvex Update Service\", \"common_name\": "
              "\"Halvex Software Signing\"}, {\"display_name\": \"Build \\\"tools\\\"\", "
              "\"common_name\": \"Halvex\\tBuild\"}],\n"
              "      \"new\": [{\"display_name\": \"Build \\\"tools\\\"\", "
              "\"common_name\": \"Halvex\\tBuild\"}],\n"
              "      \"removed\": [{\"display_name\": \"Halvex Update Service\", \"common_name\": "
              "\"Halvex Software Signing\"}],\n"
              "      \"added\": []\n"
              "    },\n"
              "    {\n"
              "      \"setting\": \"exceptions/folders\",\n"
              "      \"old\": [\"C:\\\\Data\\\\\", \"\\\\\\\\server\\\\share\\\\\", "
              "\"E:\\\\Pr\xC3\xBC"
              "fung\\\\\"],\n"
              "      \"new\": [\"C:\\\\Data\\\\\", \"D:\\\\New\\\\\"],\n"
              "      \"removed\": [\"\\\\\\\\server\\\\share\\\\\", \"E:\\\\Pr\xC3\xBC"
              "fung\\\\\"],\n"
              "      \"added\": [\"D:\\\\New\\\\\"]\n"
              "    }\n"
              "  ],\n"
              "  \"findings\": []\n"
              "}\n");

    // Nothing changed, on a registry that is the system's: no registry file to name; refused.
    std::ostringstream unchanged;
    EXPECT_EQ(cli::print_import_json(unchanged, before, before, cli::import_mode::applied, "a.xml",
                                     "", {}, true),
              0u);
    EXPECT_EQ(unchanged.str(),
              "{\n"
              "  \"file\": \"a.xml\",\n"
              "  \"dry_run\": false,\n"
              "  \"registry_file\": null,\n"
              "  \"refused\": true,\n"
              "  \"changed\": false,\n"
              "  \"changes\": [],\n"
              "  \"findings\": []\n"
              "}\n");
}

}  // namespace

// The reading observer is told what the import stores: each section read twice, once by the
// import itself and once with an observer, and what the observer was told set beside what the
// host library was handed.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "import/reading_observer.h"
#include "import/section_location.h"
#include "import/section_reader.h"
#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/section.h"
#include "tests/import/import_fixture.h"

namespace import_test {
namespace {

struct told_value {
    const section::element* description;
    uint32_t after;
};

class recording_observer final : public reading_observer {
public:
    void value_read(const TiXmlElement&, const section::element& description, const std::u16string*,
                    uint32_t, uint32_t after) override {
        values.push_back({&description, after});
    }
    void list_read(const TiXmlElement&, const section::element&, std::u16string_view,
                   const char16_t* stored, std::size_t) override {
        lists.push_back(multi_string_items(stored));
    }
    void path_read(const TiXmlNode&, const section::element& description, std::u16string_view,
                   path_verdict verdict, std::u16string_view stored) override {
        verdicts.push_back(verdict);
        if (verdict == path_verdict::kept) kept[description.field].emplace(stored);
    }
    void source_read(const TiXmlNode&, std::u16string_view display_name,
                     std::u16string_view common_name, std::size_t display_units,
                     std::size_t common_units) override {
        if (display_units > 0 && common_units > 0)
            sources.emplace_back(std::u16string(display_name.substr(0, display_units)),
                                 std::u16string(common_name.substr(0, common_units)));
    }

    std::vector<told_value> values;
    std::vector<std::vector<std::u16string>> lists;
    std::vector<path_verdict> verdicts;
    std::map<std::u16string, std::set<std::u16string>> kept;  // by the list's field
    std::vector<std::pair<std::u16string, std::u16string>> sources;
};

std::vector<std::u16string> sorted(const std::set<std::u16string>& paths) {
    return {paths.begin(), paths.end()};
}

struct observed_case {
    const char* name;
    const char* section;
    std::size_t values;                  // value_read calls, the "enabled" switch's included
    std::vector<path_verdict> verdicts;  // every folder item, then every file item
};

class ReadingObserver : public ImportTest {};

TEST_F(ReadingObserver, IsToldWhatTheImportStores) {
    using v = path_verdict;
    const observed_case cases[] = {
        {"values",
         "<enabled>1</enabled><notification_type>7</notification_type><detect_level>0x10</"
         "detect_level>"
         "<type>Cloud</type><response_timeout>5</response_timeout><when><web_downloads>-1</"
         "web_downloads>"
         "</when><remediation><action>ALERT</action><on_error>Block</on_error></remediation>"
         "<submit_by_extensions><enabled>true</enabled><use_custom_extensions>0</"
         "use_custom_extensions>"
         "<custom_extensions>exe,,dll,</custom_extensions></submit_by_extensions>",
         10,
         {}},
        {"lists",
         "<exceptions><trusted_sources><trusted_source><display_name>A</display_name><signing_cert>"
         "<common_name>CN</common_name></signing_cert></trusted_source><x/></trusted_sources>"
         "<folders><folder>C:\\b</folder><folder/>folder<folder>.hidden</folder><folder>\"C:\\a\"</"
         "folder>"
         "<folder>C:\\b\\</folder></folders><files><file>C:\\f</file><file></file><file>C:\\x|y</"
         "file>"
         "<file>C:\\a\\..\\b</file><file>\"\"</file></files></exceptions>",
         0,
         {v::kept, v::empty_folder, v::not_an_element, v::leading_full_stop, v::kept, v::kept,
          v::kept, v::blank, v::rejected_character, v::parent_step, v::empty_in_quotes}},
        {"empty lists", "<enabled>on</enabled><exceptions><trusted_sources/></exceptions>", 1, {}},
    };
    for (const observed_case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel_double::current().stored.clear();
        ASSERT_EQ(import_section(c.section), 0);
        const korvel_double::stored_settings& stored = this->stored();

        TiXmlDocument document;
        document.Parse(
            (std::string(
                 "<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>") +
             c.section + "</cloudscan></orvane_configuration>")
                .c_str());
        std::string version;
        const section_location location = locate_cloudscan_section(document, version);
        ASSERT_NE(location.section, nullptr);
        recording_observer observer;
        const std::optional<uint32_t> enabled = read_enabled_switch(*location.section, &observer);
        korvel_record record;
        read_cloudscan_section(*location.section, record.get(), &observer);

        EXPECT_EQ(observer.values.size(), c.values);
        for (const told_value& told : observer.values) {
            SCOPED_TRACE(std::string(told.description->name->utf8));
            if (told.description->stored_by_module) {
                EXPECT_EQ(enabled, told.after);
                EXPECT_EQ(enabled_value(), told.after);
            } else {
                EXPECT_EQ(stored.record.*told.description->number, told.after);
            }
        }
        for (const auto& list : observer.lists) EXPECT_EQ(list, stored.custom_extensions);
        EXPECT_EQ(observer.verdicts, c.verdicts);
        const bool has_exceptions =
            std::string(c.section).find("<exceptions>") != std::string::npos;
        if (has_exceptions) {
            EXPECT_EQ(sorted(observer.kept[u"folders"]), stored.folders);
            EXPECT_EQ(sorted(observer.kept[u"files"]), stored.files);
            EXPECT_EQ(observer.sources, names_of(stored.trusted_sources));
        }
    }
}

}  // namespace
}  // namespace import_test

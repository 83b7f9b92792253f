// Loading the document, its version and where the section is taken from.
#include <gtest/gtest.h>

#include <string>

#include "import/import_driver.h"
#include "module/entry_points.h"
#include "platform/faults.h"
#include "tests/import/import_fixture.h"

namespace import_test {
namespace {

class ImportDriver : public ImportTest {};

// The direct section sets detect_level 1, the legacy one 2; nothing imported leaves nothing stored.
constexpr const char* direct_section = "<cloudscan><detect_level>1</detect_level></cloudscan>";
constexpr const char* legacy_section =
    "<antivirus><real_time_protection><cloudscan><detect_level>2</detect_level></cloudscan>"
    "</real_time_protection></antivirus>";

struct placement_case {
    std::string root_content;
    int imported;  // 0: nothing stored; 1: the direct section; 2: the legacy one
};

void PrintTo(const placement_case& c, std::ostream* os) { *os << c.root_content; }

class Placement : public ImportDriver, public ::testing::WithParamInterface<placement_case> {};

TEST_P(Placement, VersionDecidesWhereTheSectionIsTaken) {
    EXPECT_EQ(import_file(write_document(GetParam().root_content)), 0);
    const auto& stored_records = korvel_double::current().stored;
    if (GetParam().imported == 0) {
        EXPECT_TRUE(stored_records.empty());
        EXPECT_EQ(korvel_double::current().calls,
                  (std::vector<std::string>{"log_initialize", "log_deinitialize"}));
    } else {
        ASSERT_EQ(stored_records.size(), 1u);
        EXPECT_EQ(stored_records.front().record.detect_level,
                  static_cast<uint32_t>(GetParam().imported));
    }
    EXPECT_TRUE(korvel_double::current().log_lines.empty());
}

std::string version(const std::string& text) {
    return "<orvane_version>" + text + "</orvane_version>";
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Placement,
    ::testing::Values(
        // Older than 5.5.0 as text: the legacy place is searched too.
        placement_case{legacy_section, 2}, placement_case{version("5.4.9") + legacy_section, 2},
        placement_case{version("5.5") + legacy_section, 2},
        placement_case{version("5.10.0") + legacy_section, 2},
        placement_case{version("10.0.0") + legacy_section, 2},
        placement_case{version("5.4.0") + legacy_section + direct_section, 1},
        placement_case{version("") + legacy_section, 2},
        // Not older: the direct place only.
        placement_case{version("5.5.0") + legacy_section, 0},
        placement_case{version("5.5.0.1") + legacy_section, 0},
        placement_case{version("6.0.0") + legacy_section, 0},
        placement_case{version("5.6") + legacy_section, 0},
        placement_case{version("\xC3\xA4") + legacy_section, 0},  // bytes compare unsigned
        placement_case{version("6.0.0") + direct_section + legacy_section, 1},
        placement_case{version("5.5.0"), 0},
        // "version" is read only when "orvane_version" gives no text.
        placement_case{"<orvane_version/><version>6.0</version>" + std::string(legacy_section), 0},
        placement_case{"<version>6.0</version>" + std::string(legacy_section), 0},
        placement_case{version("5.0") + "<version>6.0</version>" + legacy_section, 2},
        placement_case{version("<!--c-->6.0") + "<version>5.0</version>" + legacy_section, 2},
        placement_case{version("<v>6.0</v>") + legacy_section, 2},
        placement_case{version("<![CDATA[6.0.0]]>") + legacy_section, 0},
        placement_case{version("6.0.0<!--c-->") + legacy_section, 0},  // the first child is text
        placement_case{"<!--orvane_version-->" + version("6.0.0") + legacy_section, 2},
        placement_case{version("<![CDATA[ 6.0.0]]>") + legacy_section, 2},
        // The lookups: first node of each name, the last an element.
        placement_case{version("6.0.0") + "<!--cloudscan-->" + direct_section, 0},
        placement_case{version("5.0") + "<!--cloudscan-->" + direct_section + legacy_section, 2},
        placement_case{version("6.0.0") + "<cloudscan><detect_level>1</detect_level></cloudscan>"
                                          "<cloudscan><detect_level>3</detect_level></cloudscan>",
                       1},
        placement_case{version("5.0") + "<antivirus/>" + legacy_section, 0},
        placement_case{version("5.0") +
                           "<antivirus><!--real_time_protection--><real_time_protection>"
                           "<cloudscan/></real_time_protection></antivirus>",
                       0},
        placement_case{version("5.0") + "<real_time_protection><cloudscan/></real_time_protection>",
                       0},
        placement_case{
            version("6.0.0") + "<partial_configuration>1</partial_configuration>" + direct_section,
            1},
        placement_case{version("5.0") + "<partial_configuration/>" + legacy_section, 2},
        placement_case{version("6.0.0") + "<Cloudscan><detect_level>1</detect_level></Cloudscan>",
                       0}));

TEST_F(ImportDriver, RootOfAnotherNameImportsNothing) {
    EXPECT_EQ(import_file(write_file("other.xml", std::string("<configuration>") + direct_section +
                                                      "</configuration>")),
              0);
    EXPECT_TRUE(korvel_double::current().stored.empty());
    EXPECT_TRUE(korvel_double::current().log_lines.empty());
}

TEST_F(ImportDriver, RootIsTheFirstNodeOfItsName) {
    EXPECT_EQ(import_file(write_file(
                  "late.xml", std::string("<!--orvane_configuration--><orvane_configuration>") +
                                  direct_section + "</orvane_configuration>")),
              0);
    EXPECT_TRUE(korvel_double::current().stored.empty());
}

TEST_F(ImportDriver, DocumentWithoutVersionIsJudgedByTheLastVersionSeen) {
    const auto unversioned = write_document(legacy_section, "unversioned.xml");
    EXPECT_EQ(import_file(write_document(version("6.0.0"), "versioned.xml")), 0);
    EXPECT_EQ(document_version, "6.0.0");
    EXPECT_EQ(import_file(unversioned), 0);
    EXPECT_TRUE(korvel_double::current().stored.empty());

    // A version read replaces the one kept; one not found keeps it.
    EXPECT_EQ(import_file(write_document("<version>5.1</version>", "older.xml")), 0);
    EXPECT_EQ(document_version, "5.1");
    EXPECT_EQ(import_file(unversioned), 0);
    EXPECT_EQ(korvel_double::current().stored.size(), 1u);
    EXPECT_EQ(document_version, "5.1");

    // A document that fails to load reads no version.
    EXPECT_EQ(import_file(write_file("broken.xml",
                                     "<orvane_configuration><orvane_version>7</orvane_version>")),
              -1);
    EXPECT_EQ(document_version, "5.1");
}

TEST_F(ImportDriver, FreshModuleCountsADocumentWithoutVersionAsOlder) {
    EXPECT_EQ(import_file(write_document(legacy_section)), 0);
    EXPECT_EQ(korvel_double::current().stored.size(), 1u);
    EXPECT_EQ(document_version, "");
}

struct load_failure_case {
    const char* name;
    const char* contents;  // null: no such file
};

void PrintTo(const load_failure_case& c, std::ostream* os) { *os << c.name; }

class LoadFailure : public ImportDriver, public ::testing::WithParamInterface<load_failure_case> {};

TEST_P(LoadFailure, IsLoggedWithThePathAsPassed) {
    std::filesystem::path path = directory_ / std::filesystem::u8path(GetParam().name);
    if (GetParam().contents != nullptr) path = write_file(GetParam().name, GetParam().contents);
    EXPECT_EQ(import_file(path), -1);
    EXPECT_EQ(
        korvel_double::current().log_lines,
        std::vector<std::u16string>{u"Failed to parse config file (" + path.u16string() + u")\n"});
    EXPECT_EQ(korvel_double::current().calls,
              (std::vector<std::string>{"log_initialize", "log_debug_fmt", "log_deinitialize"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailure,
    ::testing::Values(load_failure_case{"missing.xml", nullptr}, load_failure_case{"empty.xml", ""},
                      load_failure_case{"unclosed.xml", "<orvane_configuration><cloudscan/>"},
                      load_failure_case{"text.xml", "not a document"}));

TEST_F(ImportDriver, EmptyPathFailsToLoad) {
    EXPECT_EQ(ImportFromXml(u"", nullptr, nullptr), -1);
    EXPECT_EQ(korvel_double::current().log_lines,
              std::vector<std::u16string>{u"Failed to parse config file ()\n"});
}

TEST_F(ImportDriver, DirectoryFailsToLoad) {
    EXPECT_EQ(import_file(directory_), -1);
    EXPECT_EQ(korvel_double::current().log_lines.size(), 1u);
}

// A path with no exact ANSI form is never replaced by a near one: the file that the lossy form
// names (a lone surrogate becomes U+FFFD) holds a section and must stay unread.
TEST_F(ImportDriver, PathWithoutExactFormIsRefused) {
    write_document(std::string(direct_section), "bad\xEF\xBF\xBD.xml");
    const std::u16string path = directory_.u16string() + u"/bad\xD800.xml";
    EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), -1);
    EXPECT_TRUE(korvel_double::current().stored.empty());
    EXPECT_EQ(korvel_double::current().log_lines,
              std::vector<std::u16string>{u"Failed to parse config file (" + path + u")\n"});
}

TEST_F(ImportDriver, PathWithNonAsciiCharactersLoads) {
    EXPECT_EQ(import_file(write_document(direct_section, "d\xC3\xA4t\xE2\x82\xAC.xml")), 0);
    EXPECT_EQ(korvel_double::current().stored.size(), 1u);
}

TEST_F(ImportDriver, PathBufferThatCannotBeHadFails) {
    const auto path = write_document(direct_section);
    platform::set_fault_hook(
        [](platform::fault_point point) { return point == platform::fault_point::heap_alloc; });
    EXPECT_EQ(import_file(path), -1);
    platform::set_fault_hook(nullptr);
    EXPECT_TRUE(korvel_double::current().stored.empty());
    EXPECT_EQ(
        korvel_double::current().log_lines,
        std::vector<std::u16string>{u"Failed to parse config file (" + path.u16string() + u")\n"});
}

TEST_F(ImportDriver, AdvancedOpImportsForEveryOtherOperation) {
    const auto path = write_document(direct_section);
    EXPECT_EQ(AdvancedOp(path.u16string().c_str(), u"import", nullptr, nullptr), 0);
    EXPECT_EQ(AdvancedOp(path.u16string().c_str(), u"EXPORT-INSTALL", nullptr, nullptr), 0);
    EXPECT_EQ(korvel_double::current().stored.size(), 2u);
}

}  // namespace
}  // namespace import_test

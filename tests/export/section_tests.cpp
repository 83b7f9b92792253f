// The exported section: every element, its text and its form, from the record the host library
// fills.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/section_writer.h"
#include "platform/faults.h"
#include "platform/heap.h"
#include "tests/export/export_support.h"
#include "tests/support/korvel_double.h"

namespace {

using export_test::export_rows;
using rows = std::vector<std::string>;

// Rows for a record left at zero, in document order. A zero type reads as appliance, a zero action
// as quarantine and a zero on_error as allow, while a null folder or file list still gives one
// entry with an empty CDATA section. The number of rows also serves as the expected size in
// EveryNumberLandsInItsOwnElement, so a new element has to be added here too.
const rows all_zero_section = {
    "enabled: 0",
    "detect_level: 0",
    "type: appliance",
    "response_timeout: 0",
    "when/",
    "when/executables_on_removable_media: 0",
    "when/executables_on_mapped_nw_drives: 0",
    "when/web_downloads: 0",
    "when/email_downloads: 0",
    "remediation/",
    "remediation/action: quarantine",
    "remediation/on_error: allow",
    "submit_by_extensions/",
    "submit_by_extensions/enabled: 0",
    "submit_by_extensions/use_custom_extensions: 0",
    // Written as <custom_extensions></custom_extensions>; the parser keeps no empty text node.
    "submit_by_extensions/custom_extensions: (none)",
    "exceptions/",
    "exceptions/exclude_files_from_trusted_sources: 0",
    "exceptions/trusted_sources: (none)",
    "exceptions/exclude_files_and_folders: 0",
    "exceptions/folders/",
    "exceptions/folders/folder: [CDATA[]]",
    "exceptions/files/",
    "exceptions/files/file: [CDATA[]]",
};

// The rows of one element of the section, found by its path.
std::string row_of(const rows& section, const std::string& path) {
    // The colon is part of the comparison, so exceptions/folders cannot match the longer
    // exceptions/folders/folder. The cut then skips the colon and the blank: for "type: cloud" the
    // path has 4 characters and the text starts at 6. With repeated elements the first one wins.
    for (const auto& row : section)
        if (row.compare(0, path.size() + 1, path + ":") == 0) return row.substr(path.size() + 2);
    // Differs from the "(none)" of an element without children, so a missing element and an empty
    // one fail differently. A group with children also ends here, since its row has a slash in
    // place of the colon.
    return "(absent)";
}

TEST(Section, AllZeroRecordGivesTheCompleteSection) {
    std::string saved;
    EXPECT_EQ(export_rows([](cloudscan_settings&) {}, &saved), all_zero_section);
    // The record is asked for twice, with flag 1 and then flag 0, and released once, after both.
    EXPECT_EQ(korvel_double::current().calls,
              (std::vector<std::string>{"get(1)", "get(0)", "free"}));
    // Looked up in the bytes because the re-read rows show "(none)" for an element with an empty
    // text and for one with no text at all.
    EXPECT_NE(saved.find("<custom_extensions></custom_extensions>"), std::string::npos) << saved;
    // The record has a notification_type field, but the section has no element for it.
    EXPECT_EQ(saved.find("notification_type"), std::string::npos);
}

// Works on the tree in memory, without saving and loading it: the parser would drop the empty text
// node this test looks for.
TEST(Section, EmptyFormsKeepTheirTextNode) {
    korvel_double::reset();
    TiXmlElement section("cloudscan");
    write_cloudscan_section(&section);
    const TiXmlElement* extensions =
        section.FirstChildElement("submit_by_extensions")->FirstChildElement("custom_extensions");
    // These two stop the test on a null pointer, because the lines after them read through it.
    ASSERT_NE(extensions->FirstChild(), nullptr);
    ASSERT_NE(extensions->FirstChild()->ToText(), nullptr);
    // The empty extension list is plain text, unlike the empty folder and file entries, which are
    // CDATA sections.
    EXPECT_FALSE(extensions->FirstChild()->ToText()->CDATA());
    EXPECT_STREQ(extensions->FirstChild()->Value(), "");
}

// The second fill must see what the first one left, so a value set only under flag 1 survives and
// one set under both takes the later value. Clearing the record between the fills, or using a
// second record, would lose enabled and folders.
TEST(Section, BothFillsGoIntoTheSameZeroFilledRecord) {
    korvel_double::reset();
    bool zero_at_first_fill = false;
    korvel_double::current().fill = [&](cloudscan_settings& record, uint8_t flag) {
        if (flag == 1) {
            const cloudscan_settings zero{};
            // Comparing the whole record covers its fields without naming them, so one added later
            // is checked as well.
            zero_at_first_fill = std::memcmp(&record, &zero, sizeof record) == 0;
            record.enabled = 1;
            record.detect_level = 5;
            // Set in the first fill only. The path ends with a backslash, so it is expected below
            // without added quotes.
            record.folders = korvel_double::make_multi_string({u"C:\\defaults\\"});
        } else {
            record.detect_level = 7;
        }
    };
    TiXmlElement section("cloudscan");
    write_cloudscan_section(&section);
    EXPECT_TRUE(zero_at_first_fill);
    const rows written = export_test::section_rows(section);
    EXPECT_EQ(row_of(written, "enabled"), "1");
    // The first fill wrote 5 and the second 7; enabled and the folder list were not touched again
    // and keep their first values.
    EXPECT_EQ(row_of(written, "detect_level"), "7");
    EXPECT_EQ(row_of(written, "exceptions/folders/folder"), "[CDATA[C:\\defaults\\]]");
    EXPECT_EQ(korvel_double::current().calls,
              (std::vector<std::string>{"get(1)", "get(0)", "free"}));
}

TEST(Section, FieldsThatMapToWords) {
    struct word_row {
        // A pointer to member lets one loop set a different field for each row.
        uint32_t cloudscan_settings::*field;
        uint32_t value;
        const char* path;
        const char* word;
    };
    // For type, only 0 gives appliance and the other values tried, up to the largest 32-bit one,
    // give cloud. For action, only 1 gives alert, while 2 and 3 fall back to quarantine. For
    // on_error, 0 gives allow, and 1 and 7 both give block.
    const word_row table[] = {
        {&cloudscan_settings::type, 0, "type", "appliance"},
        {&cloudscan_settings::type, 1, "type", "cloud"},
        {&cloudscan_settings::type, 2, "type", "cloud"},
        {&cloudscan_settings::type, 4294967295u, "type", "cloud"},
        {&cloudscan_settings::action, 0, "remediation/action", "quarantine"},
        {&cloudscan_settings::action, 1, "remediation/action", "alert"},
        {&cloudscan_settings::action, 2, "remediation/action", "quarantine"},
        {&cloudscan_settings::action, 3, "remediation/action", "quarantine"},
        {&cloudscan_settings::on_error, 0, "remediation/on_error", "allow"},
        {&cloudscan_settings::on_error, 1, "remediation/on_error", "block"},
        {&cloudscan_settings::on_error, 7, "remediation/on_error", "block"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.value));
        // Each row exports a record of its own with just this field set, so no value carries over
        // from the row before.
        const rows written = export_rows([&](cloudscan_settings& r) { r.*row.field = row.value; });
        EXPECT_EQ(row_of(written, row.path), row.word);
    }
}

TEST(Section, EveryNumberLandsInItsOwnElement) {
    const rows written = export_rows([](cloudscan_settings& r) {
        r.enabled = 1;
        r.detect_level = 2;
        // The largest 32-bit value would come out as -1 if it were printed as a signed number.
        r.response_timeout = 4294967295u;
        r.executables_on_removable_media = 4;
        r.executables_on_mapped_nw_drives = 5;
        r.web_downloads = 6;
        r.email_downloads = 4294967295u;
        r.exclude_files_from_trusted_sources = 8;
        // Has no entry in the table below; the row count at the end shows that setting it adds no
        // element.
        r.notification_type = 2;
        r.exclude_files_and_folders = 10;
        r.submit_by_extensions_enabled = 11;
        r.use_custom_extensions = 1000000000;
    });
    const std::pair<const char*, const char*> expected[] = {
        {"enabled", "1"},
        {"detect_level", "2"},
        {"response_timeout", "4294967295"},
        {"when/executables_on_removable_media", "4"},
        {"when/executables_on_mapped_nw_drives", "5"},
        {"when/web_downloads", "6"},
        {"when/email_downloads", "4294967295"},
        {"exceptions/exclude_files_from_trusted_sources", "8"},
        {"exceptions/exclude_files_and_folders", "10"},
        {"submit_by_extensions/enabled", "11"},
        {"submit_by_extensions/use_custom_extensions", "1000000000"},
    };
    for (const auto& [path, text] : expected) EXPECT_EQ(row_of(written, path), text) << path;
    // The lists stay null here, so the section must have exactly as many rows as the all-zero one.
    EXPECT_EQ(written.size(), all_zero_section.size()) << "no element added, none left out";
}

// Each list is stored in three fields at once, because each has its own form: the extensions are
// joined with commas into one text, folders and files get an element per entry, and only folders
// are quoted for lacking a final backslash.
TEST(Section, Lists) {
    struct list_row {
        const char* name;
        std::function<char16_t*()> make;
        // Includes the CDATA brackets where that form is expected, so the form is checked along
        // with the text.
        const char* extensions;  // the joined text, as re-read
        // What is left of each row once the element's path is cut off, hence the leading colon.
        rows folders;            // the folder children
        rows files;              // the file children
    };
    // A folder that does not end with "\\", and a path of white space alone, go in quotes, which
    // the import removes: it then adds no "\\" and finds a path rather than blanks. A path holding
    // a double quote has no quoted form.
    const list_row table[] = {
        {"null", [] { return nullptr; }, "(none)", {": [CDATA[]]"}, {": [CDATA[]]"}},
        {"empty",
         [] { return korvel_double::make_multi_string({}); },
         "(none)",
         {": [CDATA[]]"},
         {": [CDATA[]]"}},
        {"one",
         [] { return korvel_double::make_multi_string({u"exe"}); },
         "exe",
         {": [CDATA[\"exe\"]]"},
         {": [CDATA[exe]]"}},
        {"three",
         [] {
             // The order is kept. As a folder, exe is quoted because it has no final backslash; as
             // a file it is written bare.
             return korvel_double::make_multi_string({u"exe", u"dll", u"js"});
         },
         "exe,dll,js",
         {": [CDATA[\"exe\"]]", ": [CDATA[\"dll\"]]", ": [CDATA[\"js\"]]"},
         {": [CDATA[exe]]", ": [CDATA[dll]]", ": [CDATA[js]]"}},
        // Blanks that plain text would lose to the parser's white-space condensing send the
        // extension list as a CDATA section too.
        {"kept as stored",
         [] {
             // Neither trimmed nor made unique: the blanks around b and the second a must both
             // come back.
             return korvel_double::make_multi_string({u" b ", u"a", u"a"});
         },
         "[CDATA[ b ,a,a]]",
         {": [CDATA[\" b \"]]", ": [CDATA[\"a\"]]", ": [CDATA[\"a\"]]"},
         {": [CDATA[ b ]]", ": [CDATA[a]]", ": [CDATA[a]]"}},
        {"ending with a backslash",
         [] {
             // Both entries end with a backslash, the second being nothing else, so neither is
             // quoted even as a folder.
             return korvel_double::make_multi_string({u"C:\\a\\", u"\\"});
         },
         "C:\\a\\,\\",
         {": [CDATA[C:\\a\\]]", ": [CDATA[\\]]"},
         {": [CDATA[C:\\a\\]]", ": [CDATA[\\]]"}},
        {"white space alone",
         [] {
             // The only entries here that are quoted as files too.
             return korvel_double::make_multi_string({u" ", u"\t\n"});
         },
         "[CDATA[ ,\t\n]]",
         {": [CDATA[\" \"]]", ": [CDATA[\"\t\n\"]]"},
         {": [CDATA[\" \"]]", ": [CDATA[\"\t\n\"]]"}},
        {"holding a double quote",
         [] {
             // As folders, neither entry ends with a backslash, yet both stay as they are because
             // they hold a double quote. The second is not white space alone either, since the
             // quote counts as a character.
             return korvel_double::make_multi_string({u"\"C:\\q\"", u" \" "});
         },
         "[CDATA[\"C:\\q\", \" ]]",
         {": [CDATA[\"C:\\q\"]]", ": [CDATA[ \" ]]"},
         {": [CDATA[\"C:\\q\"]]", ": [CDATA[ \" ]]"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        rows written = export_rows([&](cloudscan_settings& r) {
            // The list is built anew for each field, so no two fields point to the same array.
            r.custom_extensions = row.make();
            r.folders = row.make();
            r.files = row.make();
        });
        EXPECT_EQ(row_of(written, "submit_by_extensions/custom_extensions"), row.extensions);
        // The prefix names the entry and not its group: the row "exceptions/folders/" is shorter
        // than it and drops out, leaving the entries alone.
        for (const auto& [group, expected] : {std::pair{"exceptions/folders/folder", &row.folders},
                                              std::pair{"exceptions/files/file", &row.files}}) {
            rows children;
            for (const auto& line : written)
                if (line.compare(0, std::strlen(group), group) == 0)
                    children.push_back(line.substr(std::strlen(group)));
            // Compares whole vectors, so a missing, extra or reordered entry fails as well as a
            // wrong text.
            EXPECT_EQ(children, *expected) << group;
        }
    }
}

TEST(Section, ExtensionsStayAsStoredInTheFile) {
    std::string saved;
    export_rows(
        [](cloudscan_settings& r) {
            r.custom_extensions = korvel_double::make_multi_string({u" b ", u"a", u"a"});
        },
        &saved);
    const std::size_t start = saved.find("<custom_extensions>");
    const std::size_t end = saved.find("</custom_extensions>");
    ASSERT_NE(end, std::string::npos) << saved;
    // The search is limited to this one element, so a CDATA section elsewhere cannot satisfy it.
    // The slice begins with the opening tag, hence a search rather than an equality.
    EXPECT_NE(saved.substr(start, end - start).find("<![CDATA[ b ,a,a]]>"), std::string::npos)
        << saved;
}

TEST(Section, TrustedSourcesInArrayOrder) {
    const rows written = export_rows([](cloudscan_settings& r) {
        r.trusted_source_count = 3;
        r.trusted_sources = korvel_double::make_trusted_sources(
            {{u"First", u"CN one"}, {u"Second", u"CN two"}, {u"Third", u"CN three"}});
    });
    rows sources;
    // Matches from the start of the row, which leaves out
    // exceptions/exclude_files_from_trusted_sources.
    for (const auto& line : written)
        if (line.rfind("exceptions/trusted_sources", 0) == 0) sources.push_back(line);
    // Each source gives four rows: its group, the display name, the certificate group and the
    // common name. Three sources and the outer group make 13.
    EXPECT_EQ(
        sources,
        (rows{
            "exceptions/trusted_sources/",
            "exceptions/trusted_sources/trusted_source/",
            "exceptions/trusted_sources/trusted_source/display_name: [CDATA[First]]",
            "exceptions/trusted_sources/trusted_source/signing_cert/",
            "exceptions/trusted_sources/trusted_source/signing_cert/common_name: [CDATA[CN one]]",
            "exceptions/trusted_sources/trusted_source/",
            "exceptions/trusted_sources/trusted_source/display_name: [CDATA[Second]]",
            "exceptions/trusted_sources/trusted_source/signing_cert/",
            "exceptions/trusted_sources/trusted_source/signing_cert/common_name: [CDATA[CN two]]",
            "exceptions/trusted_sources/trusted_source/",
            "exceptions/trusted_sources/trusted_source/display_name: [CDATA[Third]]",
            "exceptions/trusted_sources/trusted_source/signing_cert/",
            "exceptions/trusted_sources/trusted_source/signing_cert/common_name: [CDATA[CN three]]",
        }));
}

TEST(Section, NoEntriesAreReadWhenTheCountIsZero) {
    // An address that must never be touched: the sanitizer build faults on any read of it.
    const rows written = export_rows([](cloudscan_settings& r) {
        r.trusted_source_count = 0;
        // Not null, but one byte is less than an entry, so it must be the count and not the
        // pointer that decides whether entries are read.
        r.trusted_sources = static_cast<trusted_source_entry*>(platform::crt_calloc(1, 1));
    });
    EXPECT_EQ(row_of(written, "exceptions/trusted_sources"), "(none)");
}

TEST(Section, ANameWithoutItsNulEndsAtItsField) {
    const rows written = export_rows([](cloudscan_settings& r) {
        r.trusted_source_count = 1;
        r.trusted_sources = korvel_double::make_trusted_sources({{u"", u"CN"}});
        // Overwrites every unit of the array, the terminating NUL included, so only the size of
        // the field can end the name.
        std::fill(std::begin(r.trusted_sources[0].display_name),
                  std::end(r.trusted_sources[0].display_name), u'd');
    });
    EXPECT_EQ(row_of(written, "exceptions/trusted_sources/trusted_source/display_name"),
              "[CDATA[" + std::string(trusted_source_name_units, 'd') + "]]");
    // The neighbouring name must come out whole, with nothing of the unterminated one in it.
    EXPECT_EQ(row_of(written, "exceptions/trusted_sources/trusted_source/signing_cert/common_name"),
              "[CDATA[CN]]");
}

TEST(Section, MarkupCharactersAreEscapedInTextAndRawInCdata) {
    std::string saved;
    const rows written = export_rows(
        [](cloudscan_settings& r) {
            // Holds the five characters XML text escapes, and no blanks, so the list is written as
            // plain text.
            r.custom_extensions = korvel_double::make_multi_string({u"a&b<c>d\"e'f"});
            r.folders = korvel_double::make_multi_string({u"C:\\R&D <new>\\"});
            r.trusted_source_count = 1;
            r.trusted_sources =
                korvel_double::make_trusted_sources({{u"Tom & Jerry's <Ltd>", u"CN=\"x\" & y"}});
        },
        &saved);
    EXPECT_NE(saved.find(">a&amp;b&lt;c&gt;d&quot;e&apos;f<"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<![CDATA[C:\\R&D <new>\\]]>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<![CDATA[Tom & Jerry's <Ltd>]]>"), std::string::npos) << saved;
    // Once loaded again, both forms give back the stored characters, with no escape left in them.
    EXPECT_EQ(row_of(written, "submit_by_extensions/custom_extensions"), "a&b<c>d\"e'f");
    EXPECT_EQ(row_of(written, "exceptions/folders/folder"), "[CDATA[C:\\R&D <new>\\]]");
    EXPECT_EQ(row_of(written, "exceptions/trusted_sources/trusted_source/display_name"),
              "[CDATA[Tom & Jerry's <Ltd>]]");
    EXPECT_EQ(row_of(written, "exceptions/trusted_sources/trusted_source/signing_cert/common_name"),
              "[CDATA[CN=\"x\" & y]]");
}

// A value a CDATA section cannot carry is written as character data and loads back unchanged;
// the other values keep their CDATA sections.
TEST(Section, ValuesACdataSectionCannotCarry) {
    std::string saved;
    const rows written = export_rows(
        [](cloudscan_settings& r) {
            r.trusted_source_count = 2;
            // The sequence ]]> would end a CDATA section early, and a carriage return inside one
            // would be changed by the line-end handling on loading. In character data both can be
            // written as references. The form is chosen for each value: the second source has its
            // display name as text and its common name as CDATA.
            r.trusted_sources = korvel_double::make_trusted_sources(
                {{u"a]]>b", u"]]>"}, {u"line\r\nend\r", u"plain"}});
            r.folders = korvel_double::make_multi_string({u"C:\\x]]>\\", u"C:\\ok\\"});
            // The sequence sits in the middle here, with brackets before it and one more > after
            // it.
            r.files = korvel_double::make_multi_string({u"]]]]>>"});
        },
        &saved);
    const rows expected = {
        "exceptions/trusted_sources/trusted_source/display_name: a]]>b",
        "exceptions/trusted_sources/trusted_source/signing_cert/common_name: ]]>",
        "exceptions/trusted_sources/trusted_source/display_name: line\r\nend\r",
        "exceptions/trusted_sources/trusted_source/signing_cert/common_name: [CDATA[plain]]",
        "exceptions/folders/folder: C:\\x]]>\\",
        "exceptions/folders/folder: [CDATA[C:\\ok\\]]",
        "exceptions/files/file: ]]]]>>",
    };
    rows values;
    // Keeps the names and paths under exceptions: group rows end with a slash, and the two flags
    // are recognised by exclude_.
    for (const auto& line : written)
        if (line.back() != '/' && line.rfind("exceptions/", 0) == 0 &&
            line.find(": ") != std::string::npos && line.find("exclude_") == std::string::npos)
            values.push_back(line);
    EXPECT_EQ(values, expected) << saved;
}

TEST(Section, WhiteSpaceInsideCdataSurvives) {
    const rows written = export_rows([](cloudscan_settings& r) {
        // The entry ends with a tab and not with its backslash, so the folder is quoted and the
        // file is not. The leading and doubled blanks must survive in both.
        r.folders = korvel_double::make_multi_string({u"  C:\\two  blanks\\ \t"});
        r.files = korvel_double::make_multi_string({u"  C:\\two  blanks\\ \t"});
    });
    EXPECT_EQ(row_of(written, "exceptions/folders/folder"), "[CDATA[\"  C:\\two  blanks\\ \t\"]]");
    EXPECT_EQ(row_of(written, "exceptions/files/file"), "[CDATA[  C:\\two  blanks\\ \t]]");
}

TEST(Section, TextOutsideAsciiIsWrittenAsUtf8) {
    std::string saved;
    const rows written = export_rows(
        [](cloudscan_settings& r) {
            r.folders = korvel_double::make_multi_string({u"C:\\Daten\\Müller €\\"});
            r.custom_extensions = korvel_double::make_multi_string({u"\U0001F600"});
        },
        &saved);
    // The ü becomes two bytes and the € three.
    EXPECT_EQ(row_of(written, "exceptions/folders/folder"),
              "[CDATA[C:\\Daten\\M\xC3\xBCller \xE2\x82\xAC\\]]");
    // This character takes two UTF-16 units, which must be joined into one four-byte sequence and
    // not converted one by one.
    EXPECT_EQ(row_of(written, "submit_by_extensions/custom_extensions"), "\xF0\x9F\x98\x80");
}

// Memory exhausted while converting the texts: the leaves are left out, the groups stay and the
// record is still released.
TEST(Section, ExhaustedMemoryLeavesOutTheLeaves) {
    // Makes every allocation that asks the hook fail, from the first one on.
    platform::set_fault_hook(
        [](platform::fault_point point) { return point == platform::fault_point::heap_alloc; });
    korvel_double::reset();
    TiXmlElement section("cloudscan");
    // Called directly, so the loading and saving of a document play no part in the result.
    write_cloudscan_section(&section);
    platform::set_fault_hook(nullptr);
    // Groups that held only leaves now show as "(none)", while exceptions still has its three
    // inner groups. Even the empty folder and file entries are gone, and no leaf is left behind
    // half written.
    EXPECT_EQ(export_test::section_rows(section),
              (rows{"when: (none)", "remediation: (none)", "submit_by_extensions: (none)",
                    "exceptions/", "exceptions/trusted_sources: (none)",
                    "exceptions/folders: (none)", "exceptions/files: (none)"}));
    EXPECT_EQ(korvel_double::current().calls.back(), "free");
}

}  // namespace

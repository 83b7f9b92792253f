// The section merged over the loaded settings, through the import entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "import/element_text.h"
#include "platform/faults.h"
#include "tests/import/import_fixture.h"

namespace import_test {
namespace {

using trusted_list = std::vector<std::pair<std::u16string, std::u16string>>;

class SectionReader : public ImportTest {};

// Every loaded list as the double handed it out.
void expect_loaded_lists(const korvel_double::stored_settings& stored) {
    EXPECT_EQ(stored.custom_extensions, loaded_extensions());
    EXPECT_EQ(stored.files, loaded_files());
    EXPECT_EQ(stored.folders, loaded_folders());
    EXPECT_EQ(names_of(stored.trusted_sources), loaded_trusted_sources());
}

TEST_F(SectionReader, NothingRecognisedStoresTheRecordAsLoaded) {
    ASSERT_EQ(import_section(
                  "<TYPE>cloud</TYPE><Detect_level>5</Detect_level><unknown>1</unknown>"
                  "<!--type--><type_>cloud</type_><when_><web_downloads>1</web_downloads></when_>"
                  "<![CDATA[detect_level]]>"),
              0);
    const auto& result = stored();
    expect_same_scalars(result.record, loaded_record());
    expect_loaded_lists(result);
    EXPECT_EQ(
        korvel_double::current().calls,
        (std::vector<std::string>{"log_initialize", "get(0)", "set", "free", "log_deinitialize"}));
}

TEST_F(SectionReader, EmptySectionStoresTheRecordAsLoaded) {
    ASSERT_EQ(import_section(""), 0);
    expect_same_scalars(stored().record, loaded_record());
    expect_loaded_lists(stored());
}

TEST_F(SectionReader, EachNumberGoesToItsOwnField) {
    ASSERT_EQ(import_section(
                  "<detect_level>11</detect_level><response_timeout>12</response_timeout>"
                  "<when><executables_on_removable_media>13</executables_on_removable_media>"
                  "<executables_on_mapped_nw_drives>14</executables_on_mapped_nw_drives>"
                  "<web_downloads>15</web_downloads><email_downloads>16</email_downloads></when>"
                  "<exceptions><exclude_files_from_trusted_sources>17</"
                  "exclude_files_from_trusted_sources>"
                  "<exclude_files_and_folders>18</exclude_files_and_folders></exceptions>"
                  "<notification_type>2</notification_type>"),
              0);
    cloudscan_settings expected = loaded_record();
    expected.detect_level = 11;
    expected.response_timeout = 12;
    expected.executables_on_removable_media = 13;
    expected.executables_on_mapped_nw_drives = 14;
    expected.web_downloads = 15;
    expected.email_downloads = 16;
    expected.exclude_files_from_trusted_sources = 17;
    expected.exclude_files_and_folders = 18;
    expected.notification_type = 2;
    expect_same_scalars(stored().record, expected);
}

struct number_case {
    const char* element;  // the whole "detect_level" element, or nothing
    uint32_t stored;
};

void PrintTo(const number_case& c, std::ostream* os) { *os << c.element; }

class NumberRule : public SectionReader, public ::testing::WithParamInterface<number_case> {};

TEST_P(NumberRule, DetectLevel) {
    ASSERT_EQ(import_section(GetParam().element), 0);
    cloudscan_settings expected = loaded_record();
    expected.detect_level = GetParam().stored;
    expect_same_scalars(stored().record, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRule,
    ::testing::Values(number_case{"<detect_level>0x1A</detect_level>", 26},
                      number_case{"<detect_level>0X1A</detect_level>", 0},
                      number_case{"<detect_level>0x10</detect_level>", 16},
                      number_case{"<detect_level>-1</detect_level>", 4294967295u},
                      number_case{"<detect_level>12abc</detect_level>", 12},
                      number_case{"<detect_level>4294967295</detect_level>", 4294967295u},
                      number_case{"<detect_level>4294967296</detect_level>", 4294967295u},
                      number_case{"<detect_level>99999999999999999999</detect_level>", 4294967295u},
                      number_case{"<detect_level>+7</detect_level>", 7},
                      number_case{"<detect_level><![CDATA[ \t 8]]></detect_level>", 8},
                      number_case{"<detect_level><![CDATA[ 0x1A]]></detect_level>", 0},
                      number_case{"<detect_level>abc</detect_level>", 0},
                      number_case{"<detect_level></detect_level>", 0},
                      number_case{"<detect_level/>", 0},
                      number_case{"<detect_level>12<!--note--></detect_level>", 0},
                      number_case{"<detect_level><n>12</n></detect_level>", 0},
                      number_case{"<detect_level><![CDATA[21]]></detect_level>", 21},
                      number_case{"<!--detect_level--><detect_level>5</detect_level>", 104},
                      number_case{"<detect_level>5</detect_level><detect_level>6</detect_level>",
                                  5},
                      number_case{"", 104}));

// What the number rule says it read: the sign it passed over, where its digits
// are and where it stopped, and whether the magnitude overflowed or a minus wrapped it.
TEST(NumberReading, SaysWhereItStoppedAndWhy) {
    const struct {
        const char16_t* text;
        uint32_t value;
        char16_t sign;
        std::size_t digits_from;
        std::size_t stop;
        bool hexadecimal, overflow, wraps;
    } rows[] = {
        {u"12abc", 12, 0, 0, 2, false, false, false},
        {u"0x1A", 26, 0, 2, 4, true, false, false},
        {u"0X1A", 0, 0, 0, 1, false, false, false},
        {u" \t+7 ", 7, u'+', 3, 4, false, false, false},
        {u"\u00A0\u30007", 7, 0, 2, 3, false, false, false},
        {u"-1", 4294967295u, u'-', 1, 2, false, false, true},
        {u"-0", 0, u'-', 1, 2, false, false, false},
        {u"4294967296", 4294967295u, 0, 0, 10, false, true, false},
        {u"0x100000000", 4294967295u, 0, 2, 11, true, true, false},
        {u"\uFF10", 0, 0, 0, 1, false, false, false},  // a fullwidth zero is a digit, and zero
        {u"high", 0, 0, 0, 0, false, false, false},
        {u" -", 0, 0, 0, 0, false, false, false},
        {u"0x", 0, 0, 0, 0, true, false, false},
    };
    for (const auto& row : rows) {
        const std::u16string text(row.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const number_reading read = number_from_text(row.text);
        EXPECT_EQ(read.value, row.value);
        EXPECT_EQ(read.sign, row.sign);
        EXPECT_EQ(read.digits_from, row.digits_from);
        EXPECT_EQ(read.stop, row.stop);
        EXPECT_EQ(read.has_digits(), row.stop > 0);
        EXPECT_EQ(read.hexadecimal, row.hexadecimal);
        EXPECT_EQ(read.overflow, row.overflow);
        EXPECT_EQ(read.wraps, row.wraps);
    }
}

struct notification_case {
    const char* element;
    uint32_t stored;
};

void PrintTo(const notification_case& c, std::ostream* os) { *os << c.element; }

class NotificationType : public SectionReader,
                         public ::testing::WithParamInterface<notification_case> {};

TEST_P(NotificationType, IsClampedOnlyWhenPresent) {
    ASSERT_EQ(import_section(GetParam().element), 0);
    EXPECT_EQ(stored().record.notification_type, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotificationType,
    ::testing::Values(notification_case{"<notification_type>7</notification_type>", 0},
                      notification_case{"<notification_type>0x2</notification_type>", 2},
                      notification_case{"<notification_type>1</notification_type>", 1},
                      notification_case{"<notification_type>3</notification_type>", 0},
                      notification_case{"<notification_type/>", 0},
                      notification_case{"", 9}));  // loaded above 2 and kept

struct flag_case {
    const char* text;  // inside <enabled> of "submit_by_extensions"; null: no element
    uint32_t stored;   // loaded 7
};

void PrintTo(const flag_case& c, std::ostream* os) {
    *os << (c.text != nullptr ? c.text : "(none)");
}

class FlagRule : public SectionReader, public ::testing::WithParamInterface<flag_case> {};

TEST_P(FlagRule, SubmitByExtensionsEnabled) {
    std::string group = "<submit_by_extensions>";
    if (GetParam().text != nullptr)
        group += std::string("<enabled>") + GetParam().text + "</enabled>";
    group += "</submit_by_extensions>";
    ASSERT_EQ(import_section(group), 0);
    cloudscan_settings expected = loaded_record();
    expected.submit_by_extensions_enabled = GetParam().stored;
    expect_same_scalars(stored().record, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, FlagRule,
                         ::testing::Values(flag_case{"1", 1}, flag_case{"0", 0},
                                           flag_case{"<![CDATA[1]]>", 1}, flag_case{"true", 7},
                                           flag_case{"01", 7}, flag_case{"<![CDATA[ 1]]>", 7},
                                           flag_case{"2", 7}, flag_case{"", 7},
                                           flag_case{"1<!--x-->", 7}, flag_case{nullptr, 7}));

TEST_F(SectionReader, UseCustomExtensionsIsAFlagOfItsOwn) {
    ASSERT_EQ(
        import_section("<submit_by_extensions><use_custom_extensions>0</use_custom_extensions>"
                       "<enabled>1</enabled></submit_by_extensions>"),
        0);
    cloudscan_settings expected = loaded_record();
    expected.use_custom_extensions = 0;
    expected.submit_by_extensions_enabled = 1;
    expect_same_scalars(stored().record, expected);
    EXPECT_EQ(stored().custom_extensions, loaded_extensions());
}

struct word_case {
    const char* section;
    uint32_t type;
    uint32_t action;
    uint32_t on_error;
};

void PrintTo(const word_case& c, std::ostream* os) { *os << c.section; }

class Words : public SectionReader, public ::testing::WithParamInterface<word_case> {};

// Loaded: type 3, action 5, on_error 6, none of them a value the reader stores.
TEST_P(Words, TypeActionOnError) {
    ASSERT_EQ(import_section(GetParam().section), 0);
    cloudscan_settings expected = loaded_record();
    expected.type = GetParam().type;
    expected.action = GetParam().action;
    expected.on_error = GetParam().on_error;
    expect_same_scalars(stored().record, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Words,
    ::testing::Values(
        word_case{"<type>appliance</type>", 0, 5, 6}, word_case{"<type>cloud</type>", 1, 5, 6},
        word_case{"<type>Cloud</type>", 3, 5, 6}, word_case{"<type>APPLIANCE</type>", 3, 5, 6},
        word_case{"<type><![CDATA[cloud ]]></type>", 3, 5, 6}, word_case{"<type/>", 3, 5, 6},
        word_case{"<TYPE>cloud</TYPE>", 3, 5, 6},
        word_case{"<type>cloud</type><type>appliance</type>", 1, 5, 6},
        word_case{"<remediation><action>ALERT</action></remediation>", 3, 1, 6},
        word_case{"<remediation><action>Quarantine</action></remediation>", 3, 2, 6},
        word_case{"<remediation><action>alert</action></remediation>", 3, 1, 6},
        word_case{"<remediation><action>block</action></remediation>", 3, 5, 6},
        word_case{"<remediation><action/></remediation>", 3, 5, 6},
        word_case{"<remediation><on_error>ALLOW</on_error></remediation>", 3, 5, 0},
        word_case{"<remediation><on_error>allow</on_error></remediation>", 3, 5, 0},
        word_case{"<remediation><on_error>Block</on_error></remediation>", 3, 5, 1},
        word_case{"<remediation><on_error>deny</on_error></remediation>", 3, 5, 1},
        word_case{"<remediation><on_error/></remediation>", 3, 5, 1},
        word_case{"<remediation><on_error><![CDATA[ allow]]></on_error></remediation>", 3, 5, 1},
        word_case{"<remediation></remediation>", 3, 5, 6},
        word_case{"<remediation><action>alert</action><on_error>allow</on_error></remediation>"
                  "<type>appliance</type>",
                  0, 1, 0},
        word_case{"<action>alert</action><on_error>allow</on_error>", 3, 5, 6}));

struct extensions_case {
    const char* section;
    std::vector<std::u16string> stored;
};

void PrintTo(const extensions_case& c, std::ostream* os) { *os << c.section; }

class CustomExtensions : public SectionReader,
                         public ::testing::WithParamInterface<extensions_case> {};

TEST_P(CustomExtensions, ReplaceTheListOnlyWhenPresent) {
    ASSERT_EQ(import_section(GetParam().section), 0);
    EXPECT_EQ(stored().custom_extensions, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CustomExtensions,
    ::testing::Values(
        extensions_case{"<submit_by_extensions><custom_extensions>exe,,dll,</custom_extensions>"
                        "</submit_by_extensions>",
                        {u"exe", u"dll"}},
        extensions_case{"<submit_by_extensions><custom_extensions/></submit_by_extensions>", {}},
        extensions_case{
            "<submit_by_extensions><custom_extensions>,</custom_extensions></submit_by_extensions>",
            {}},
        extensions_case{"<submit_by_extensions><custom_extensions><![CDATA[ exe , d\xC3\xA4t]]>"
                        "</custom_extensions></submit_by_extensions>",
                        {u" exe ", u" d\u00E4t"}},
        extensions_case{"<submit_by_extensions><custom_extensions>b,a,b</custom_extensions>"
                        "</submit_by_extensions>",
                        {u"b", u"a", u"b"}},
        extensions_case{"<submit_by_extensions></submit_by_extensions>", loaded_extensions()},
        extensions_case{"<custom_extensions>exe</custom_extensions>", loaded_extensions()}));

TEST_F(SectionReader, ExceptionsAbsentKeepEveryList) {
    ASSERT_EQ(import_section("<folders><folder>C:\\X</folder></folders>"), 0);
    expect_same_scalars(stored().record, loaded_record());
    expect_loaded_lists(stored());
}

TEST_F(SectionReader, ExceptionsPresentReplaceFoldersAndFilesOnly) {
    ASSERT_EQ(import_section("<exceptions/>"), 0);
    expect_same_scalars(stored().record, loaded_record());
    EXPECT_TRUE(stored().folders.empty());
    EXPECT_TRUE(stored().files.empty());
    EXPECT_EQ(stored().custom_extensions, loaded_extensions());
    EXPECT_EQ(names_of(stored().trusted_sources), loaded_trusted_sources());
}

TEST_F(SectionReader, ExportedEmptyFormsGiveEmptyLists) {
    ASSERT_EQ(
        import_section(
            "<exceptions><trusted_sources/><folders><folder><![CDATA[]]></folder></folders>"
            "<files><file><![CDATA[]]></file></files></exceptions>"
            "<submit_by_extensions><custom_extensions></custom_extensions></submit_by_extensions>"),
        0);
    EXPECT_TRUE(stored().folders.empty());
    EXPECT_TRUE(stored().files.empty());
    EXPECT_TRUE(stored().custom_extensions.empty());
    EXPECT_EQ(stored().record.trusted_source_count, 0u);
}

TEST_F(SectionReader, FoldersAreMergedCheckedAndSorted) {
    ASSERT_EQ(
        import_section("<exceptions><folders>"
                       "<folder>C:\\Data</folder><folder>C:\\Data\\</folder>"
                       "<folder>C:\\b</folder><folder>C:\\A\\</folder>"
                       "<folder>\"C:\\Quoted\"</folder><folder>C:\\a\\..\\b</folder>"
                       "<folder></folder><folder>.\\rel</folder><folder>C:\\x*</folder>"
                       "<!--folder--><folder><x>C:\\Nested</x></folder><Folder>C:\\Case</Folder>"
                       "<folder><![CDATA[  ]]></folder><folder>c:\\data</folder>"
                       "</folders><folders><folder>C:\\Second</folder></folders></exceptions>"),
        0);
    // The backslash is appended before the blank test, so a folder of two blanks is kept as "  \\".
    EXPECT_EQ(stored().folders,
              (std::vector<std::u16string>{u"  \\", u"C:\\A\\", u"C:\\Data\\", u"C:\\Quoted",
                                           u"C:\\b\\", u"c:\\data\\"}));
    EXPECT_EQ(stored().files, std::vector<std::u16string>{});
}

TEST_F(SectionReader, FilesAreCheckedAndSortedWithoutABackslash) {
    ASSERT_EQ(
        import_section(
            "<exceptions><files>"
            "<file>C:\\z.txt</file><file>C:\\dir</file><file></file><file>C:\\a?.txt</file>"
            "<file>C:\\z.txt</file><file>\"C:\\q.txt\"junk</file><file>D:\\\xC3\xA4.txt</file>"
            "</files><folders><folder>E:\\</folder></folders></exceptions>"),
        0);
    EXPECT_EQ(stored().files, (std::vector<std::u16string>{u"C:\\dir", u"C:\\q.txt", u"C:\\z.txt",
                                                           u"D:\\\u00E4.txt"}));
    EXPECT_EQ(stored().folders, std::vector<std::u16string>{u"E:\\"});
}

// A document of a mebibyte or more has its lists laid out as their blocks while they are read; a
// smaller one has them sorted and copied. Both store the same lists, in order or not.
TEST_F(SectionReader, ALargeDocumentStoresTheListsASmallOneStores) {
    const std::string padding = "<padding>" + std::string(std::size_t{1} << 20, 'x') + "</padding>";
    for (const char* lists : {
             "<folders><folder>C:\\A</folder><folder>C:\\B\\</folder><folder>D:\\</folder></"
             "folders>"
             "<files><file>C:\\a.txt</file><file>C:\\b.txt</file></files>",
             "<folders><folder>C:\\B</folder><folder>C:\\A</folder></folders><files><file>C:\\b</"
             "file>"
             "<file>C:\\a</file><file>C:\\a</file></files>",
             "<folders><folder>C:\\A</folder><folder>C:\\A\\</folder><folder>C:\\AB</folder></"
             "folders>"
             "<files><file>C:\\a</file><file>C:\\a|b</file><file>\"C:\\b\"x</file><file>C:\\c</"
             "file></files>",
             "<folders><folder></folder></folders><files><file>  </file></files>",
         }) {
        SCOPED_TRACE(lists);
        const std::string section = std::string("<exceptions>") + lists + "</exceptions>";
        korvel_double::current().stored.clear();
        ASSERT_EQ(import_section(section), 0);
        const korvel_double::stored_settings small = stored();
        korvel_double::current().stored.clear();
        ASSERT_EQ(import_file(write_document(padding +
                                             "<orvane_version>6.0.0</orvane_version><cloudscan>" +
                                             section + "</cloudscan>")),
                  0);
        EXPECT_EQ(stored().folders, small.folders);
        EXPECT_EQ(stored().files, small.files);
    }
}

TEST_F(SectionReader, AListThatIsNotAnElementIsEmpty) {
    ASSERT_EQ(import_section(
                  "<exceptions><!--folders--><folders><folder>C:\\X</folder></folders>"
                  "<!--files--><files><file>C:\\f</file></files>"
                  "<!--trusted_sources--><trusted_sources><t><display_name>d</display_name>"
                  "<signing_cert><common_name>c</common_name></signing_cert></t></trusted_sources>"
                  "</exceptions>"),
              0);
    EXPECT_TRUE(stored().folders.empty());
    EXPECT_TRUE(stored().files.empty());
    EXPECT_EQ(stored().record.trusted_source_count, 0u);
    EXPECT_TRUE(stored().trusted_sources.empty());
}

std::string trusted_entry(const std::string& name, const std::string& display,
                          const std::string& common) {
    return "<" + name + "><display_name>" + display + "</display_name><signing_cert><common_name>" +
           common + "</common_name></signing_cert></" + name + ">";
}

TEST_F(SectionReader, TrustedSourcesKeepEntriesWithBothNamesInDocumentOrder) {
    ASSERT_EQ(
        import_section(
            "<exceptions><trusted_sources>" + trusted_entry("trusted_source", "Zed", "CN Z") +
            trusted_entry("anything", "Alpha", "<![CDATA[CN <A>]]>") +
            trusted_entry("trusted_source", "", "CN empty display") +
            trusted_entry("trusted_source", "No common", "") +
            "<trusted_source><display_name>No cert</display_name>"
            "<common_name>CN outside</common_name></trusted_source>"
            "<trusted_source><display_name>No name</display_name><signing_cert/></trusted_source>"
            "<!--comment--><![CDATA[text]]>" +
            trusted_entry("trusted_source", "Zed", "CN Z") +
            trusted_entry("trusted_source", "Two<!--x-->", "CN two children") +
            "</trusted_sources><trusted_sources>" + trusted_entry("t", "Second", "list") +
            "</trusted_sources></exceptions>"),
        0);
    const trusted_list expected{{u"Zed", u"CN Z"}, {u"Alpha", u"CN <A>"}, {u"Zed", u"CN Z"}};
    EXPECT_EQ(names_of(stored().trusted_sources), expected);
    EXPECT_EQ(stored().record.trusted_source_count, 3u);
}

TEST_F(SectionReader, EmptyTrustedSourcesClearTheList) {
    ASSERT_EQ(import_section("<exceptions><trusted_sources></trusted_sources></exceptions>"), 0);
    EXPECT_EQ(stored().record.trusted_source_count, 0u);
}

TEST_F(SectionReader, LongNamesAreCutAt260CodeUnits) {
    const std::string display(300, 'd');
    const std::string common(260, 'c');
    ASSERT_EQ(import_section("<exceptions><trusted_sources>" + trusted_entry("t", display, common) +
                             "</trusted_sources></exceptions>"),
              0);
    ASSERT_EQ(stored().trusted_sources.size(), 1u);
    const trusted_source_entry& entry = stored().trusted_sources.front();
    EXPECT_EQ(name_of(entry.display_name), std::u16string(260, u'd'));
    EXPECT_EQ(entry.display_name[260], u'\0');
    EXPECT_EQ(name_of(entry.common_name), std::u16string(260, u'c'));
    EXPECT_EQ(entry.common_name[260], u'\0');
}

struct cut_case {
    std::size_t leading;  // plain letters before one character outside the BMP
    std::size_t kept;     // code units stored
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.leading << " letters first"; }

class SurrogateCut : public SectionReader, public ::testing::WithParamInterface<cut_case> {};

// The pair stands at units `leading` and `leading + 1`; a cut never keeps only its first half.
TEST_P(SurrogateCut, NeverSplitsAPair) {
    const std::string text = std::string(GetParam().leading, 'a') + "\xF0\x9F\x98\x80" + "tail";
    ASSERT_EQ(import_section("<exceptions><trusted_sources>" + trusted_entry("t", text, "cn") +
                             "</trusted_sources></exceptions>"),
              0);
    ASSERT_EQ(stored().trusted_sources.size(), 1u);
    const std::u16string full = std::u16string(GetParam().leading, u'a') + u"\U0001F600" + u"tail";
    EXPECT_EQ(name_of(stored().trusted_sources.front().display_name),
              full.substr(0, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(Places, SurrogateCut,
                         ::testing::Values(cut_case{259, 259}, cut_case{258, 260},
                                           cut_case{257, 260}, cut_case{250, 260}));

struct cut_end_case {
    const char* encoding;  // the document's declared encoding, or none
    const char* tail;      // the bytes every text ends in
};

void PrintTo(const cut_end_case& c, std::ostream* os) {
    *os << (*c.encoding != '\0' ? c.encoding : "UTF-8") << ", ends in";
    for (const char* byte = c.tail; *byte != '\0'; ++byte)
        *os << ' ' << std::hex << (static_cast<int>(*byte) & 0xFF);
}

class CutEnd : public SectionReader, public ::testing::WithParamInterface<cut_end_case> {};

// Texts, names and paths that end in a cut sequence (or in a Latin-1 letter, which the import
// reads as UTF-8) end in U+FFFD and nothing after it, also when the system's conversion leaves
// the NUL out.
TEST_P(CutEnd, StoresOneReplacementCharacterAtTheEnd) {
    const std::string tail = GetParam().tail;
    const std::string declaration =
        *GetParam().encoding != '\0'
            ? std::string("<?xml version=\"1.0\" encoding=\"") + GetParam().encoding + "\"?>"
            : "";
    const auto document = write_file(
        "cut.xml", declaration +
                       "<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>"
                       "<submit_by_extensions><custom_extensions>exe,d" +
                       tail +
                       "</custom_extensions></submit_by_extensions>"
                       "<exceptions><trusted_sources>" +
                       trusted_entry("t", "Vendor " + tail, "CN " + tail) +
                       "</trusted_sources><folders><folder>C:\\Data" + tail +
                       "</folder></folders>"
                       "<files><file>C:\\f" +
                       tail + "</file></files></exceptions></cloudscan></orvane_configuration>");
    for (const bool nul_left_out : {false, true}) {
        SCOPED_TRACE(nul_left_out ? "the NUL left out" : "as the system converts");
        korvel_double::current().stored.clear();
        platform::set_fault_hook(
            nul_left_out ? [](platform::fault_point
                                  point) { return point == platform::fault_point::conversion_nul; }
                         : platform::fault_hook{});
        ASSERT_EQ(import_file(document), 0);
        platform::set_fault_hook(nullptr);
        EXPECT_EQ(stored().custom_extensions, (std::vector<std::u16string>{u"exe", u"d\uFFFD"}));
        EXPECT_EQ(names_of(stored().trusted_sources),
                  (trusted_list{{u"Vendor \uFFFD", u"CN \uFFFD"}}));
        EXPECT_EQ(stored().folders, std::vector<std::u16string>{u"C:\\Data\uFFFD\\"});
        EXPECT_EQ(stored().files, std::vector<std::u16string>{u"C:\\f\uFFFD"});
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, CutEnd,
                         ::testing::Values(cut_end_case{"", "\xF0\x9F"},
                                           cut_end_case{"", "\xF0\x9F\x98"},
                                           cut_end_case{"", "\xE2"}, cut_end_case{"", "\xE2\x82"},
                                           cut_end_case{"", "\xC3"},
                                           cut_end_case{"ISO-8859-1", "\xE9"},
                                           cut_end_case{"ISO-8859-1", "\xF3"}));

// Memory that runs out anywhere while the section is read: each value either arrives whole or
// stays as loaded, lists are never half replaced, and nothing leaks.
bool is_part_of(const std::vector<std::u16string>& items,
                const std::vector<std::u16string>& whole) {
    for (const auto& item : items)
        if (std::find(whole.begin(), whole.end(), item) == whole.end()) return false;
    return true;
}

int allocation_to_fail = 0;
int allocations_seen = 0;
bool armed = false;
bool fail_one_allocation(platform::fault_point point) {
    return armed && point == platform::fault_point::heap_alloc &&
           ++allocations_seen == allocation_to_fail;
}

TEST_F(SectionReader, MemoryRunningOutDropsValuesWhole) {
    const std::string section =
        "<detect_level>21</detect_level><type>cloud</type>"
        "<remediation><action>alert</action><on_error>allow</on_error></remediation>"
        "<submit_by_extensions><enabled>1</enabled><custom_extensions>exe,dll</custom_extensions>"
        "</submit_by_extensions><exceptions><trusted_sources>" +
        trusted_entry("t", "New", "CN New") + trusted_entry("t", "Newer", "CN Newer") +
        "</trusted_sources><folders><folder>C:\\F1</folder><folder>C:\\F2</folder></folders>"
        "<files><file>C:\\f1</file><file>C:\\f2</file></files></exceptions>";
    const auto document = write_document("<orvane_version>6.0.0</orvane_version><cloudscan>" +
                                         section + "</cloudscan>");
    const auto loaded_fill = korvel_double::current().fill;
    // Allocations are counted from the moment the settings are loaded.
    korvel_double::current().fill = [loaded_fill](cloudscan_settings& record, uint8_t flag) {
        loaded_fill(record, flag);
        armed = true;
    };
    platform::set_fault_hook(fail_one_allocation);

    bool failed_somewhere = true;
    for (allocation_to_fail = 1; failed_somewhere && allocation_to_fail < 200;
         ++allocation_to_fail) {
        SCOPED_TRACE("failing allocation " + std::to_string(allocation_to_fail));
        korvel_double::current().stored.clear();
        allocations_seen = 0;
        armed = false;
        ASSERT_EQ(import_file(document), 0);
        failed_somewhere = allocations_seen >= allocation_to_fail;
        ASSERT_EQ(korvel_double::current().stored.size(), 1u);
        const auto& result = korvel_double::current().stored.front();
        const cloudscan_settings& record = result.record;
        EXPECT_TRUE(record.detect_level == 21 || record.detect_level == 104);
        EXPECT_TRUE(record.type == 1 || record.type == 3);
        EXPECT_TRUE(record.action == 1 || record.action == 5);
        EXPECT_TRUE(record.on_error == 0 || record.on_error == 6);
        EXPECT_TRUE(record.submit_by_extensions_enabled == 1 ||
                    record.submit_by_extensions_enabled == 7);
        const std::vector<std::u16string> new_extensions{u"exe", u"dll"};
        EXPECT_TRUE(result.custom_extensions == new_extensions ||
                    result.custom_extensions == loaded_extensions());
        const trusted_list new_trusted{{u"New", u"CN New"}, {u"Newer", u"CN Newer"}};
        EXPECT_TRUE(names_of(result.trusted_sources) == new_trusted ||
                    names_of(result.trusted_sources) == loaded_trusted_sources());
        EXPECT_EQ(record.trusted_source_count, result.trusted_sources.size());
        const std::vector<std::u16string> new_folders{u"C:\\F1\\", u"C:\\F2\\"};
        const std::vector<std::u16string> new_files{u"C:\\f1", u"C:\\f2"};
        // A path that memory ran out for is dropped alone; the list is still replaced.
        EXPECT_TRUE(result.folders == loaded_folders() || is_part_of(result.folders, new_folders));
        EXPECT_TRUE(result.files == loaded_files() || is_part_of(result.files, new_files));
        if (!failed_somewhere) {
            EXPECT_EQ(result.folders, new_folders);
            EXPECT_EQ(result.files, new_files);
            EXPECT_EQ(names_of(result.trusted_sources), new_trusted);
        }
    }
    EXPECT_FALSE(failed_somewhere) << "the sweep ended before the import stopped allocating";
    armed = false;
}

// With no memory from the runtime heap, every list keeps its loaded block (none of them can be
// replaced without one), while a number or word in ASCII, converted without a block of its own,
// is still read; nothing else of the record changes.
TEST_F(SectionReader, NoRuntimeHeapKeepsTheListsAsLoaded) {
    const auto loaded_fill = korvel_double::current().fill;
    korvel_double::current().fill = [loaded_fill](cloudscan_settings& record, uint8_t flag) {
        loaded_fill(record, flag);
        platform::set_fault_hook(
            [](platform::fault_point point) { return point == platform::fault_point::heap_alloc; });
    };
    ASSERT_EQ(import_section(
                  "<detect_level>21</detect_level><type>cloud</type>"
                  "<remediation><on_error>block</on_error></remediation>"
                  "<submit_by_extensions><custom_extensions>exe</custom_extensions></"
                  "submit_by_extensions>"
                  "<exceptions><trusted_sources>" +
                  trusted_entry("t", "New", "CN New") +
                  "</trusted_sources>"
                  "<folders><folder>C:\\F1</folder></folders><files><file>C:\\f1</file></files>"
                  "</exceptions>"),
              0);
    platform::set_fault_hook(nullptr);
    cloudscan_settings expected = loaded_record();
    expected.detect_level = 21;
    expected.type = 1;
    expected.on_error = 1;
    expect_same_scalars(stored().record, expected);
    expect_loaded_lists(stored());
}

}  // namespace
}  // namespace import_test

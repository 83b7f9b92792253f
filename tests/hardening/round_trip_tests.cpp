// Settings exported and imported again come back as their normalised form. The rows hold what
// fuzzing (fuzz_round_trip, fuzz_export_bytes) found, each kept here as a fixture.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

using hardening::settings_value;

constexpr char base_document[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_configuration>\n"
    "    <orvane_version>6.0.0</orvane_version>\n</orvane_configuration>\n";

settings_value with_lists(std::vector<std::u16string> extensions, std::vector<std::u16string> files,
                          std::vector<std::u16string> folders,
                          std::vector<std::pair<std::u16string, std::u16string>> sources) {
    settings_value value;
    value.scalars.type = 7;
    value.scalars.action = 0;
    value.scalars.on_error = 9;
    value.scalars.submit_by_extensions_enabled = 2;
    value.scalars.use_custom_extensions = 1;
    value.scalars.detect_level = 4294967295u;
    value.custom_extensions = std::move(extensions);
    value.files = std::move(files);
    value.folders = std::move(folders);
    value.trusted_sources = std::move(sources);
    return value;
}

class RoundTrip : public ::testing::Test {
protected:
    settings_value round_trip(const settings_value& exported) {
        const auto file = scratch_.write("config.xml", base_document);
        const std::u16string path = hardening::wide_path(file);
        korvel_double::reset();
        korvel_double::current().fill = [&exported](cloudscan_settings& record, uint8_t flag) {
            if (flag == 0) hardening::fill_record(exported, record);
        };
        EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), 0);
        korvel_double::reset();
        korvel_double::current().fill = [this](cloudscan_settings& record, uint8_t) {
            hardening::fill_record(loaded_, record);
        };
        EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), 0);
        const auto& stored = korvel_double::current().stored;
        return stored.size() == 1 ? hardening::from_stored(stored[0]) : settings_value{};
    }

    hardening::scratch_directory scratch_;
    const settings_value loaded_ = hardening::loaded_settings();
};

TEST_F(RoundTrip, ComesBackWithTheDocumentedLossesOnly) {
    struct case_row {
        const char* name;
        settings_value exported;
    };
    const case_row rows[] = {
        {"words, flags and numbers", with_lists({}, {}, {}, {})},
        {"markup characters in every list", with_lists({u"a&b", u"<c>"}, {u"C:\\a&b<c>.txt"},
                                                       {u"C:\\x]]y"}, {{u"A & <B>", u"CN=\"q\""}})},
        {"commas split extensions, empty names drop sources",
         with_lists({u"a,b", u"c"}, {}, {}, {{u"", u"CN=x"}, {u"Name", u""}, {u"Kept", u"CN=k"}})},
        {"paths come back normalised, ordered and distinct",
         with_lists({}, {u"C:\\b", u"C:\\a", u"C:\\a", u".\\x", u"C:\\a*"},
                    {u"C:\\Data", u"C:\\Data\\", u"\"C:\\Q\""}, {})},
        {"a lone surrogate becomes U+FFFD",
         with_lists({u"a\xD800"}, {u"C:\\\xDC00"}, {}, {{u"\xD83D", u"ok"}})},
        {"a surrogate pair survives", with_lists({u"\xD83D\xDE00"}, {u"C:\\\xD83D\xDE00"}, {}, {})},
        {"blanks inside CDATA values survive",
         with_lists({}, {u"  C:\\a  b  "}, {u" C:\\d "}, {{u"  n  ", u" c "}})},
        {"control characters survive",
         with_lists({u"a\tb"}, {u"C:\\a\x01\x1F"}, {}, {{u"a\nb", u"c\td"}})},
        {"a leading U+FEFF, U+FFFE or U+FFFF survives in CDATA", with_lists({},
                                                                            {u"\xFEFF"
                                                                             u"C:\\a",
                                                                             u"\xFFFF"
                                                                             u"C:\\b"},
                                                                            {u"\xFFFE"
                                                                             u"D:\\"},
                                                                            {})},
        {"CR and ]]> travel as character data",
         with_lists({}, {u"C:\\a\rb", u"C:\\a]]>b"}, {}, {{u"x]]>y", u"c\rd"}})},
        {"a folder in quotes keeps its blanks as character data too",
         with_lists({}, {}, {u" C:\\d\r "}, {})},
        {"blanks in extensions send the list as CDATA",
         with_lists({u" exe", u"a  b", u"c "}, {}, {}, {})},
        {"an extension of blanks only", with_lists({u"  "}, {}, {}, {})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hardening::difference(round_trip(row.exported),
                                        hardening::expected_round_trip(row.exported, loaded_)),
                  "");
    }
}

// Open finding: values that travel as character data rather than CDATA (paths, names and the
// extension list holding "]]>" or a CR) are condensed by TinyXML's loader: blanks at their ends
// and runs of blanks do not come back, nor, in a UTF-8 document, a leading U+FEFF, U+FFFE or
// U+FFFF. These rows hold the loss as it stands: they differ from the strict expectation by it.
TEST_F(RoundTrip, CharacterDataIsCondensedOnLoad) {
    struct case_row {
        const char* name;
        settings_value exported;
    };
    const case_row rows[] = {
        {"blanks in extensions that need a CDATA section and cannot have one",
         with_lists({u" exe]]>", u"a  b", u"c "}, {}, {}, {})},
        {"blanks in a path written as character data",
         with_lists({}, {u"  C:\\a\r  b  "}, {u" C:\\d\r \\"}, {})},
        {"a leading U+FFFF in a path written as character data",
         with_lists({}, {u"\xFFFF\rC:\\a"}, {}, {})},
        {"blanks in a name written as character data",
         with_lists({}, {}, {}, {{u" a]]>  b ", u"CN=c"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const settings_value imported = round_trip(row.exported);
        EXPECT_NE(
            hardening::difference(imported, hardening::expected_round_trip(row.exported, loaded_)),
            "");
        EXPECT_EQ(hardening::difference(
                      imported, hardening::expected_round_trip(row.exported, loaded_, true)),
                  "");
    }
}

// Found by fuzz_export_bytes: TinyXML loads some documents that it cannot load again once it has
// printed them: a malformed UTF-8 lead byte in an unquoted attribute value of a UTF-8 document,
// which the printer quotes and which then swallows its closing quote, or a declaration value
// holding a quote. The export finds that out before it replaces the file, and fails as a save
// does, leaving the original.
TEST_F(RoundTrip, AnExportNeverSavesAFileThatNoLongerLoads) {
    const char* documents[] = {
        "\xEF\xBB\xBF<orvane_configuration><b x=\xCF/></orvane_configuration>",
        "<?xml version=\"1.0\" encoding=\"U'\"?><orvane_configuration/>",
    };
    for (const char* original : documents) {
        SCOPED_TRACE(original);
        const auto file = scratch_.write("config.xml", original);
        const std::u16string path = hardening::wide_path(file);
        korvel_double::reset();
        const int32_t status = ExportToXml(path.c_str(), nullptr, nullptr);
        if (status == -1) {
            EXPECT_EQ(hardening::read_file(file), original);
            continue;
        }
        korvel_double::reset();
        EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), 0) << hardening::read_file(file);
        EXPECT_EQ(korvel_double::current().stored.size(), 1u) << hardening::read_file(file);
    }
}

}  // namespace

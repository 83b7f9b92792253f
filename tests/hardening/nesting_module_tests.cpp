// The nesting limit through the entry points: a document nested 500 elements deep is read and
// updated, one nested 501 deep (or 50,000 deep, which would overflow the parser's stack) cannot be
// loaded: the load's own message, -1, and the file left byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "module/entry_points.h"
#include "settings/nesting_limit.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A configuration whose deepest element lies `depth` levels down (the root is level 1), inside
// another section, beside a cloud-scan section.
std::string nested_document(std::size_t depth) {
    return "<?xml version=\"1.0\"?>\n<orvane_configuration>\n<orvane_version>6.0.0</orvane_version>\n"
           "<cloudscan><detect_level>9</detect_level></cloudscan>\n<antivirus>" +
           repeated("<n>", depth - 2) + repeated("</n>", depth - 2) + "</antivirus>\n</orvane_configuration>\n";
}

class NestingThroughEntryPoints : public ::testing::Test {
protected:
    void SetUp() override { korvel_double::reset(); }
    hardening::scratch_directory scratch_;
};

TEST_F(NestingThroughEntryPoints, FiveHundredLevelsImportAndExport) {
    const std::string text = nested_document(max_element_depth);
    const auto file = scratch_.write("deep.xml", text);
    const std::u16string path = hardening::wide_path(file);

    EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(korvel_double::current().stored.size(), 1u);
    EXPECT_EQ(korvel_double::current().stored[0].record.detect_level, 9u);

    korvel_double::reset();
    EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(korvel_double::current().log_lines.empty());
    EXPECT_NE(hardening::read_file(file), text);
}

TEST_F(NestingThroughEntryPoints, DeeperDocumentsCannotBeLoaded) {
    for (const std::size_t depth : {max_element_depth + 1, std::size_t{50000}}) {
        SCOPED_TRACE(depth);
        const std::string text = nested_document(depth);
        const auto file = scratch_.write("deep.xml", text);
        const std::u16string path = hardening::wide_path(file);

        korvel_double::reset();
        EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  std::vector<std::u16string>{u"Failed to parse config file (" + path + u")\n"});
        EXPECT_TRUE(korvel_double::current().stored.empty());

        korvel_double::reset();
        EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(korvel_double::current().log_lines, std::vector<std::u16string>{u"Cannot load file\n"});
        EXPECT_EQ(hardening::read_file(file), text);
    }
}

}  // namespace

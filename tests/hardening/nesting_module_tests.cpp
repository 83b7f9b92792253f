// The document limits through the entry points: a document at a limit (500 elements deep, 64
// attributes on one element) is read and updated; one past it (501 levels, 50,000 levels that
// would overflow the parser's stack, 65 attributes, an attribute bomb that would take the parser
// quadratic time, ten thousand elements 500 levels down, each of which the parser would walk up
// from several times) cannot be loaded: the load's own message, -1, and the file left byte for
// byte.
#include <gtest/gtest.h>

#include <string>

#include "document/document_limits.h"
#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A configuration with a cloud-scan section and, inside another section, `inner`.
std::string configuration_around(const std::string& inner) {
    return "<?xml "
           "version=\"1.0\"?>\n<orvane_configuration>\n<orvane_version>6.0.0</orvane_version>\n"
           "<cloudscan><detect_level>9</detect_level></cloudscan>\n<antivirus>" +
           inner + "</antivirus>\n</orvane_configuration>\n";
}

// A configuration whose deepest element lies `depth` levels down (the root is level 1).
std::string nested_document(std::size_t depth) {
    return configuration_around(repeated("<n>", depth - 2) + repeated("</n>", depth - 2));
}

// A configuration with one element carrying `count` attributes.
std::string crowded_document(std::size_t count) {
    std::string tag = "<rule";
    for (std::size_t i = 0; i < count; ++i)
        tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return configuration_around(tag + "/>");
}

class LimitsThroughEntryPoints : public ::testing::Test {
protected:
    void SetUp() override { korvel_double::reset(); }
    hardening::scratch_directory scratch_;
};

TEST_F(LimitsThroughEntryPoints, DocumentsAtTheLimitsImportAndExport) {
    for (const std::string& text :
         {nested_document(max_element_depth), crowded_document(max_attributes_per_element)}) {
        const auto file = scratch_.write("limit.xml", text);
        const std::u16string path = hardening::wide_path(file);

        korvel_double::reset();
        EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), 0);
        ASSERT_EQ(korvel_double::current().stored.size(), 1u);
        EXPECT_EQ(korvel_double::current().stored[0].record.detect_level, 9u);

        korvel_double::reset();
        EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), 0);
        EXPECT_TRUE(korvel_double::current().log_lines.empty());
        EXPECT_NE(hardening::read_file(file), text);
    }
}

TEST_F(LimitsThroughEntryPoints, DocumentsPastTheLimitsCannotBeLoaded) {
    const std::pair<const char*, std::string> documents[] = {
        {"501 levels", nested_document(max_element_depth + 1)},
        {"50,000 levels", nested_document(50000)},
        {"65 attributes", crowded_document(max_attributes_per_element + 1)},
        {"100,000 attributes", crowded_document(100000)},
        {"ten thousand elements 500 levels down",
         configuration_around(repeated("<n>", max_element_depth - 3) + repeated("<a/>", 10000) +
                              repeated("</n>", max_element_depth - 3))},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        const auto file = scratch_.write("past.xml", text);
        const std::u16string path = hardening::wide_path(file);

        korvel_double::reset();
        EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  std::vector<std::u16string>{u"Failed to parse config file (" + path + u")\n"});
        EXPECT_TRUE(korvel_double::current().stored.empty());

        korvel_double::reset();
        EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  std::vector<std::u16string>{u"Cannot load file\n"});
        EXPECT_EQ(hardening::read_file(file), text);
    }
}

}  // namespace

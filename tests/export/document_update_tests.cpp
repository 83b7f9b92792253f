// The document around the section: where the new section goes, what is removed, what stays, and
// every way the export fails.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "document/document_limits.h"
#include "export/export_document.h"
#include "module/entry_points.h"
#include "platform/faults.h"
#include "tests/export/export_support.h"
#include "tests/support/korvel_double.h"

namespace {

using export_test::read_bytes;
using export_test::saved_line_ends;
using export_test::scratch_dir;
using export_test::wide_path;
using export_test::write_bytes;

// The root's children after an export, by value; a cloudscan element is marked (new) when it is
// the written section and (old:<first child>) otherwise.
std::vector<std::string> root_children(const std::string& file) {
    TiXmlDocument document(file.c_str());
    EXPECT_TRUE(document.LoadFile()) << document.ErrorDesc();
    std::vector<std::string> children;
    if (document.RootElement() == nullptr) return children;
    for (const TiXmlNode* child = document.RootElement()->FirstChild(); child;
         child = child->NextSibling()) {
        std::string value = child->Value();
        const TiXmlNode* first = child->FirstChild();
        if (child->ToElement() && value == "cloudscan")
            value += first && std::string(first->Value()) == "enabled"
                         ? "(new)"
                         : "(old:" + std::string(first ? first->Value() : "") + ")";
        children.push_back(value);
    }
    return children;
}

TEST(DocumentUpdate, WhereTheSectionGoes) {
    struct placement_row {
        const char* name;
        const char* document;
        std::vector<std::string> children;
    };
    const placement_row table[] = {
        {"between two elements",
         "<r><a/><cloudscan><old/></cloudscan><b/></r>",
         {"a", "b", "cloudscan(new)"}},
        {"two sections",
         "<r><cloudscan><one/></cloudscan><x/><cloudscan><two/></cloudscan></r>",
         {"x", "cloudscan(old:two)", "cloudscan(new)"}},
        {"legacy placement",
         "<r><antivirus><real_time_protection><cloudscan><old/></cloudscan>"
         "</real_time_protection></antivirus></r>",
         {"antivirus", "cloudscan(new)"}},
        {"root of another name", "<settings><a>text</a></settings>", {"a", "cloudscan(new)"}},
        {"root without children", "<orvane_configuration/>", {"cloudscan(new)"}},
        {"section without children", "<r><cloudscan/><z/></r>", {"z", "cloudscan(new)"}},
        {"name compared exactly",
         "<r><CloudScan/><cloudscan_x/></r>",
         {"CloudScan", "cloudscan_x", "cloudscan(new)"}},
        // Children of every kind count, so a comment reading cloudscan is the first match.
        {"comment of that text",
         "<r><!--cloudscan--><cloudscan><old/></cloudscan></r>",
         {"cloudscan(old:old)", "cloudscan(new)"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const scratch_dir dir;
        const auto file = dir / "config.xml";
        write_bytes(file, row.document);
        korvel_double::reset();
        ASSERT_EQ(export_to_config_file(wide_path(file).c_str()), 0);
        EXPECT_EQ(root_children(file.string()), row.children);
        EXPECT_TRUE(korvel_double::current().log_lines.empty());
    }
}

TEST(DocumentUpdate, TheLegacySectionAndTheRestStayAsLoaded) {
    const std::string legacy =
        "<antivirus>\n"
        "        <real_time_protection>\n"
        "            <cloudscan>\n"
        "                <enabled>1</enabled>\n"
        "            </cloudscan>\n"
        "        </real_time_protection>\n"
        "    </antivirus>";
    const scratch_dir dir;
    const auto file = dir / "config.xml";
    write_bytes(file, "<?xml version=\"1.0\" ?>\n<!--top-->\n<r>\n    <v>5.4</v>\n    " + legacy +
                          "\n</r>\n<!--after-->\n");
    korvel_double::reset();
    ASSERT_EQ(export_to_config_file(wide_path(file).c_str()), 0);
    const std::string saved = read_bytes(file);
    const std::string kept_head =
        saved_line_ends("<?xml version=\"1.0\" ?>\n<!--top-->\n<r>\n    <v>5.4</v>\n    " + legacy +
                        "\n    <cloudscan>");
    EXPECT_EQ(saved.rfind(kept_head, 0), 0u) << saved;
    EXPECT_NE(saved.find(saved_line_ends("</r>\n<!--after-->\n")), std::string::npos) << saved;
}

TEST(DocumentUpdate, NothingIsWrittenWhenTheDocumentCannotBeUsed) {
    struct failure_row {
        const char* name;
        const char* content;  // null: no file at all
    };
    std::string too_deep;
    for (std::size_t level = 0; level <= max_element_depth; ++level) too_deep += "<e>";
    for (std::size_t level = 0; level <= max_element_depth; ++level) too_deep += "</e>";
    const failure_row table[] = {
        {"missing file", nullptr},
        {"nested too deep", too_deep.c_str()},
        {"empty file", ""},
        {"not well formed", "<r><a></r>"},
        {"text only", "just text"},
        {"declaration only", "<?xml version=\"1.0\"?>\n"},
        {"comments only", "<!-- one -->\n<!-- two -->\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const scratch_dir dir;
        const auto file = dir / "config.xml";
        if (row.content != nullptr) write_bytes(file, row.content);
        korvel_double::reset();
        EXPECT_EQ(export_to_config_file(wide_path(file).c_str()), -1);
        EXPECT_EQ(korvel_double::current().calls, (std::vector<std::string>{"log_debug"}));
        EXPECT_EQ(korvel_double::current().log_lines,
                  (std::vector<std::u16string>{u"Cannot load file\n"}));
        if (row.content == nullptr) {
            EXPECT_TRUE(export_test::entries(dir.path()).empty()) << "no file is created";
        } else {
            EXPECT_EQ(read_bytes(file), row.content);
            EXPECT_EQ(export_test::entries(dir.path()), (std::vector<std::string>{"config.xml"}));
        }
    }
}

// The ANSI path has 260 usable bytes. A longer path, or one without an exact ANSI form, would
// name another file; no file is loaded or saved.
TEST(DocumentUpdate, PathsThatDoNotFitOrConvertExactly) {
    const scratch_dir dir;
    const std::string document = "<r/>";
    const std::size_t base = dir.path().string().size() + 1;  // the directory and its slash
    ASSERT_LT(base + 10, 250u);
    const std::string at_limit(260 - base, 'f');
    write_bytes(dir / at_limit, document);
    write_bytes(dir / (at_limit + "g"), document);

    korvel_double::reset();
    EXPECT_EQ(export_to_config_file(wide_path(dir / (at_limit + "g")).c_str()), -1);
    EXPECT_EQ(korvel_double::current().log_lines,
              (std::vector<std::u16string>{u"Cannot load file\n"}));
    EXPECT_EQ(read_bytes(dir / at_limit), document) << "the 260-byte prefix names another file";
    EXPECT_EQ(read_bytes(dir / (at_limit + "g")), document);

    korvel_double::reset();
    EXPECT_EQ(export_to_config_file(wide_path(dir / at_limit).c_str()), 0) << "260 bytes fit";
    EXPECT_NE(read_bytes(dir / at_limit), document);

    // A lone surrogate has no exact form: it must not become the replacement character's file.
    write_bytes(dir / "a\xEF\xBF\xBD.xml", document);
    const std::u16string lone = wide_path(dir.path()) + u"/a\xD800.xml";
    korvel_double::reset();
    EXPECT_EQ(export_to_config_file(lone.c_str()), -1);
    EXPECT_EQ(korvel_double::current().log_lines,
              (std::vector<std::u16string>{u"Cannot load file\n"}));
    EXPECT_EQ(read_bytes(dir / "a\xEF\xBF\xBD.xml"), document);
}

// A save that fails at any step leaves the original byte for byte and no temporary file behind.
TEST(DocumentUpdate, AFailedSaveLeavesTheOriginal) {
    static platform::fault_point failing;
    for (const auto point : {platform::fault_point::file_write, platform::fault_point::file_flush,
                             platform::fault_point::file_rename}) {
        SCOPED_TRACE(static_cast<int>(point));
        const scratch_dir dir;
        const auto file = dir / "config.xml";
        const std::string original =
            "<?xml version=\"1.0\"?>\r\n<r>\r\n  <cloudscan><old/></cloudscan>\r\n</r>\r\n";
        write_bytes(file, original);
        korvel_double::reset();
        failing = point;
        platform::set_fault_hook([](platform::fault_point p) { return p == failing; });
        const int status = export_to_config_file(wide_path(file).c_str());
        platform::set_fault_hook(nullptr);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  (std::vector<std::u16string>{u"Failed to create config file (" + wide_path(file) +
                                               u")\n"}));
        EXPECT_EQ(korvel_double::current().calls.back(), "log_debug_fmt");
        EXPECT_EQ(read_bytes(file), original);
        EXPECT_EQ(export_test::entries(dir.path()), (std::vector<std::string>{"config.xml"}));
    }
}

TEST(DocumentUpdate, ThroughTheEntryPoints) {
    const scratch_dir dir;
    const auto file = dir / "config.xml";
    void* const handle = korvel_double::current().handle_to_return;
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "AdvancedOp" : "ExportToXml");
        write_bytes(file, "<r/>");
        korvel_double::reset();
        const std::u16string path = wide_path(file);
        EXPECT_EQ(advanced ? AdvancedOp(path.c_str(), u"export-install", nullptr, nullptr)
                           : ExportToXml(path.c_str(), nullptr, nullptr),
                  0);
        EXPECT_EQ(korvel_double::current().calls,
                  (std::vector<std::string>{"log_initialize", "get(1)", "get(0)", "free",
                                            "log_deinitialize"}));
        EXPECT_EQ(root_children(file.string()), (std::vector<std::string>{"cloudscan(new)"}));
    }

    // Failures log through the open handle, and through a null one when no log is available.
    for (void* returned : {handle, static_cast<void*>(nullptr)}) {
        korvel_double::reset();
        korvel_double::current().handle_to_return = returned;
        EXPECT_EQ(ExportToXml(wide_path(dir / "missing.xml").c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  (std::vector<std::u16string>{u"Cannot load file\n"}));
        ASSERT_FALSE(korvel_double::current().handles_seen.empty());
        EXPECT_EQ(korvel_double::current().handles_seen.front(), returned);
    }
}

}  // namespace

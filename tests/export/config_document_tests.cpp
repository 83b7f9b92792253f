// The document's load and save give exactly what TinyXML's own LoadFile and SaveFile give.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "document/config_document.h"
#include "export/reload_check.h"
#include "platform/file.h"
#include "tests/export/export_support.h"

namespace {

using export_test::read_bytes;
using export_test::scratch_dir;
using export_test::write_bytes;

// Everything a loaded document holds, node by node: kind, value, CDATA flag and attributes; then
// the error state and the printed bytes. Not the row and column TinyXML can record for each node
// and error: the load leaves them out, since nothing reads them.
std::string describe(const TiXmlNode& node, int depth = 0) {
    std::string text = std::string(static_cast<std::size_t>(depth), ' ') +
                       std::to_string(node.Type()) + " [" + node.Value() + "]";
    if (const TiXmlText* t = node.ToText()) text += t->CDATA() ? " cdata" : " text";
    if (const TiXmlElement* e = node.ToElement())
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            text += std::string(" ") + a->Name() + "=" + a->Value();
    text += "\n";
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        text += describe(*child, depth + 1);
    return text;
}

std::string describe_document(const TiXmlDocument& document, const scratch_dir& dir) {
    std::string text = describe(document);
    text += "error " + std::to_string(document.Error()) + " " + std::to_string(document.ErrorId()) +
            " " + document.ErrorDesc() + "\n";
    const auto printed = dir / "printed.xml";
    document.SaveFile(printed.string().c_str());
    return text + read_bytes(printed);
}

TEST(ConfigDocument, LoadsAsTinyXmlDoes) {
    const std::pair<const char*, std::string> fixtures[] = {
        {"plain", "<r><a>1</a></r>"},
        {"CR LF", "<r>\r\n  <a>x\r\ny</a>\r\n</r>\r\n"},
        {"lone CR", "<r>\r<a>x\ry</a>\r\r</r>"},
        {"CR at the end", "<r/>\r"},
        {"byte order mark", "\xEF\xBB\xBF<r><a>\xC3\xA9</a></r>"},
        {"embedded NUL", std::string("<r><a>1</a></r>\0<broken", 24)},
        {"NUL inside", std::string("<r><a>1\0</a></r>", 16)},
        {"NUL first", std::string("\0<r/>", 5)},
        {"declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r a='1' b=\"2\"/>"},
        {"legacy encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE9</r>"},
        {"comments", "<!-- head -->\n<r><!--in--><a/></r>\n<!-- tail -->"},
        {"CDATA", "<r><a><![CDATA[ <raw> & \r\n ]]></a><b>\n  <![CDATA[]]>\n</b></r>"},
        {"entities and white space", "<r><a>  x   &amp;  &#x41;&lt;  </a><b>   </b></r>"},
        {"unknown", "<!DOCTYPE r><r/>"},
        {"empty file", ""},
        {"white space only", " \r\n\t"},
        {"mark only", "\xEF\xBB\xBF"},
        {"malformed", "<r><a></r>"},
        {"unclosed", "<r>"},
        {"two roots", "<a/><b/>"},
    };
    const scratch_dir dir;
    const auto file = dir / "fixture.xml";
    for (const auto& [name, bytes] : fixtures) {
        SCOPED_TRACE(name);
        write_bytes(file, bytes);
        TiXmlDocument ours(file.string().c_str());
        TiXmlDocument theirs(file.string().c_str());
        const bool loaded = load_config_document(ours);
        EXPECT_EQ(loaded, theirs.LoadFile());
        EXPECT_EQ(loaded, !ours.Error());
        EXPECT_EQ(describe_document(ours, dir), describe_document(theirs, dir));
    }
}

// In UTF-8 mode the parser steps over a lead byte's whole sequence; a text that ends inside one
// must fail to load without the parser reading past the end of the buffer (the sanitizer build
// sees such a read).
TEST(ConfigDocument, ATextEndingInsideAUtf8SequenceFailsCleanly) {
    const std::string fixtures[] = {
        "<?xml version=\"1.0\"?><orvane_configuration><cloudscan><type>ab\xF0",
        "\xEF\xBB\xBF<orvane_configuration a=\"\xF0",
        "\xEF\xBB\xBF<orvane_configuration><cloudscan>\xE2\x82",
    };
    const scratch_dir dir;
    const auto file = dir / "fixture.xml";
    for (const auto& bytes : fixtures) {
        write_bytes(file, bytes);
        TiXmlDocument document(file.string().c_str());
        EXPECT_FALSE(load_config_document(document));
    }
}

TEST(ConfigDocument, AFileThatCannotBeReadFailsToLoad) {
    const scratch_dir dir;
    for (const auto& path : {dir / "missing.xml", dir.path()}) {
        TiXmlDocument document(path.string().c_str());
        EXPECT_FALSE(load_config_document(document));
        EXPECT_TRUE(document.Error());
    }
}

// The printed document must load again as itself with a byte order mark in front (UTF-8 from the
// start) and without one, whichever the save will write. Each document is checked as the export
// checks it, once its first cloudscan child is gone; the quick test by form may only ever say yes
// where the full check does.
TEST(ConfigDocument, ReloadCheckRefusesWhatEitherReadingCannotLoadAgain) {
    struct fixture {
        const char* text;
        bool reloads;
        bool by_form;
    };
    const fixture fixtures[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--head--><r a=\"1\" b='x\"y' c=\"&#10;&lt;\">"
         "<b>x &amp; y&#9;z</b><!--c - d---><c><![CDATA[ <raw> ]]]></c><d/><!DOCTYPE x><?pi "
         "v?>t<e/></r>",
         true, true},
        {"\xEF\xBB\xBF<r><\xC3\xA9 a=\"\xE6\x97\xA5\"><a>\xC3\xA9t\xC3\xA9</a></\xC3\xA9></r>",
         true, true},
        // A double quote in a declaration value is printed bare and ends the value early.
        {"<?xml version='1\"0'?><r/>", false, false},
        // A single-byte character before a quote: read as UTF-8 it swallows the quote.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"x\xE3\"/>", false, false},
        // A reference in a declaration value is printed as its character, read back differently.
        {"<?xml version=\"&#38;#233;\"?><r/>", false, false},
        // Whole UTF-8 sequences read alike as one character or as single bytes.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xC3\xA9\">\xE6\x97\xA5</r>", true,
         true},
        // Read as UTF-8, the mark inside the text is white space and drops out.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xEF\xBB\xBFx</r>", false, false},
        // Read back as two values where it was one, but printed alike: as saved, it loads again.
        {"<?xml version='1\" encoding=\"x'?><r/>", true, false},
        // Spaces from references are condensed once printed; texts side by side run together.
        {"<r><a>x&#32;&#32;y</a></r>", false, false},
        {"<r><a>&#32;x</a></r>", false, false},
        {"<r>a<cloudscan/>b</r>", false, false},
        {"<r>a<cloudscan/><b/>c</r>", true, true},
    };
    for (const auto& row : fixtures) {
        SCOPED_TRACE(row.text);
        TiXmlDocument document;
        document.Parse(row.text);
        ASSERT_FALSE(document.Error());
        if (TiXmlNode* section = document.RootElement()->FirstChild("cloudscan"))
            document.RootElement()->RemoveChild(section);
        EXPECT_EQ(survives_saving(document), row.reloads);
        EXPECT_EQ(reloads_after_printing(document), row.reloads);
        EXPECT_EQ(reads_back_by_its_form(document), row.by_form);
    }
}

TEST(ConfigDocument, SavesWhatSaveFileWrites) {
    const std::pair<const char*, std::string> fixtures[] = {
        {"plain", "<r><a>1</a><b/></r>"},
        {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r><a>\xC3\xA9</a></r>"},
        {"mixed",
         "<!--c--><r x=\"1\" y='a\"b'><a>t<b/>u</a><![CDATA[c]]><c><![CDATA[d]]></c></r><!--z-->"},
    };
    const scratch_dir dir;
    for (const auto& [name, bytes] : fixtures) {
        SCOPED_TRACE(name);
        const auto file = dir / "saved.xml";
        const auto reference = dir / "reference.xml";
        write_bytes(file,
                    "old contents that are longer than the new document, so truncation shows: " +
                        std::string(200, 'x'));
        TiXmlDocument document(file.string().c_str());
        platform::loaded_file origin;
        std::string old;
        ASSERT_TRUE(origin.read(document.Value(), old));
        document.Parse(bytes.c_str());
        ASSERT_FALSE(document.Error());
        ASSERT_TRUE(save_config_document(document, origin));
        ASSERT_TRUE(document.SaveFile(reference.string().c_str()));
        EXPECT_EQ(read_bytes(file), read_bytes(reference));
    }
}

TEST(ConfigDocument, SavingNeverCreatesAFile) {
    const scratch_dir dir;
    TiXmlDocument document((dir / "absent.xml").string().c_str());
    platform::loaded_file origin;
    EXPECT_FALSE(load_config_document(document, origin));
    document.Parse("<r/>");
    EXPECT_FALSE(save_config_document(document, origin));
    EXPECT_TRUE(export_test::entries(dir.path()).empty());
}

}  // namespace

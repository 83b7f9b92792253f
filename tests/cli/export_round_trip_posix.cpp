// An export re-imported changes nothing: whatever an import stored, the export of it reads back as
// the same settings; and values that no import would keep are exported all the same, each with a
// warning of what a later import would store instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::read_file;
using cli_test::write_file;

const fs::path template_example = fs::path(CLOUDSCAN_EXAMPLES_DIR) / "template.xml";

class ExportRoundTrip : public ::testing::Test {
protected:
    command_result cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry.string()});
        return runner.run(arguments);
    }

    // Exports into a fresh copy of the template.
    command_result export_into(const fs::path& document) {
        fs::copy_file(template_example, document, fs::copy_options::overwrite_existing);
        return cli({"export", document.string()});
    }

    const test_support::scratch_directory scratch;
    const fs::path registry = scratch / "registry.txt";
    cli_test::command_runner runner{scratch / "sandbox"};
};

// Random settings as an administrator might write them, with every form the import accepts and
// some it drops.
class document_maker {
public:
    explicit document_maker(unsigned seed) : random_(seed) {}

    std::string document() {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_configuration>\n"
            "<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n";
        out += element("enabled", pick({"0", "1", "yes"}));
        out += element("detect_level", std::to_string(below(6)));
        out += element("type", pick({"cloud", "appliance"}));
        out += element("response_timeout", std::to_string(below(400)));
        out += "<when>" + element("executables_on_removable_media", std::to_string(below(3))) +
               element("executables_on_mapped_nw_drives", std::to_string(below(2))) +
               element("web_downloads", std::to_string(below(2))) +
               element("email_downloads", std::to_string(below(2))) + "</when>\n";
        out += "<remediation>" + element("action", pick({"alert", "Quarantine", "ALERT"})) +
               element("on_error", pick({"allow", "block", "Allow"})) + "</remediation>\n";
        out += "<submit_by_extensions>" + element("enabled", pick({"0", "1"})) +
               element("use_custom_extensions", pick({"0", "1"})) +
               element("custom_extensions", extensions()) + "</submit_by_extensions>\n";
        out += "<exceptions>" + element("exclude_files_from_trusted_sources", pick({"0", "1"})) +
               "<trusted_sources>";
        for (unsigned i = below(4); i > 0; --i)
            out += "<trusted_source>" + cdata_element("display_name", name()) + "<signing_cert>" +
                   cdata_element("common_name", name()) + "</signing_cert></trusted_source>";
        out += "</trusted_sources>" + element("exclude_files_and_folders", pick({"0", "1"}));
        out += paths("folders", "folder") + paths("files", "file") +
               "</exceptions>\n</cloudscan>\n</orvane_configuration>\n";
        return out;
    }

private:
    unsigned below(unsigned bound) {
        return std::uniform_int_distribution<unsigned>(0, bound - 1)(random_);
    }
    std::string pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + below(choices.size()));
    }

    static std::string element(const std::string& name, const std::string& text) {
        return "<" + name + ">" + text + "</" + name + ">";
    }
    static std::string cdata_element(const std::string& name, const std::string& text) {
        return element(name, "<![CDATA[" + text + "]]>");
    }

    std::string word() {
        static const char* const words[] = {
            "Build", "Output", "data", "Pr\u00FCfberichte", "a", "Zeta", "tmp", "x y", "&amp;"};
        return words[below(std::size(words))];
    }

    // Plain, where the parser condenses blanks, or in CDATA, which keeps them.
    std::string extensions() {
        std::string out;
        for (unsigned i = below(6); i > 0; --i)
            out += pick({"exe", "dll", "js", "a  b", "", "ps1", " vbs", "hta "}) +
                   std::string(i > 1 ? "," : "");
        return below(2) == 0 ? "<![CDATA[" + out + "]]>" : out;
    }

    std::string name() {
        std::string out = word();
        for (unsigned i = below(3); i > 0; --i) out += pick({" ", "  ", ", ", " & "}) + word();
        return out;
    }

    std::string path() {
        std::string out = pick({"C:", "D:", "\\\\server", "c:"});
        for (unsigned i = below(4); i > 0; --i) out += "\\" + word();
        return out + pick({"", "\\", " ", "\\ "});
    }

    // One item: plain or in CDATA, with or without quotes (and what may follow them), blanks
    // around it, now and then a path the import drops, and now and then the item before it again.
    std::string path_item(const std::string& previous) {
        if (!previous.empty() && below(8) == 0) return previous;
        std::string text = path();
        switch (below(6)) {
        case 0:
            text = "\"" + text + "\"";
            break;
        case 1:
            text = "\"" + text + "\"" + pick({"tail", "\\", " "});
            break;
        case 2:
            text = pick({" ", "\t"}) + text;
            break;
        case 3:
            text = pick({".\\tmp", "C:\\a*", "C:\\a\\..\\b", "\"\"", "\" \"", " "});
            break;
        default:
            break;
        }
        return below(2) == 0 ? "<![CDATA[" + text + "]]>" : text;
    }

    std::string paths(const char* group, const char* item) {
        std::string out = std::string("<") + group + ">";
        std::string previous;
        for (unsigned i = below(7); i > 0; --i) {
            previous = path_item(previous);
            out += element(item, previous);
        }
        return out + "</" + group + ">";
    }

    std::mt19937 random_;
};

TEST_F(ExportRoundTrip, WhatAnImportStoredComesBackFromItsExportUnchanged) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fs::remove(registry);
        const std::string document = document_maker(seed).document();
        const fs::path imported = scratch.write("imported.xml", document);
        ASSERT_EQ(cli({"import", "--quiet", imported.string()}).status, 0) << document;
        const fs::path exported = scratch / "exported.xml";
        const command_result export_run = export_into(exported);
        ASSERT_EQ(export_run.status, 0) << export_run.err;
        EXPECT_EQ(export_run.err, "") << document;
        const command_result dry_run = cli({"import", "--dry-run", exported.string()});
        EXPECT_EQ(dry_run.status, 0) << dry_run.out << document << read_file(exported);
        EXPECT_EQ(dry_run.out.rfind("Nothing would change", 0), 0u) << dry_run.out;
    }
}

// Values in the registry that no import would store as they are: the export writes them all the
// same, and says of each what a later import of it would store.
TEST_F(ExportRoundTrip, ValuesNoImportWouldKeepAreExportedWithAWarningEach) {
    write_file(registry,
               "cloudscan-config registry 1\n"
               "[HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane\\OV_CLOUDSCAN]\n"
               "\"enabled\"=dword:00000002\n"
               "\"type\"=dword:00000007\n"
               "\"custom_extensions\"=multi_sz:\"exe\",\"a,b\"\n"
               "\"folders\"=multi_sz:\"C:\\\\Kept\\\\\",\".\\\\tmp\\\\\",\"C:\\\\a*\\\\\",\"\\\"C:"
               "\\\\q\\\"\"\n"
               "\"files\"=multi_sz:\"Z:\\\\z\",\"C:\\\\a\",\"C:\\\\a\"\n"
               "\"trusted_sources\"=multi_sz:\"Vendor]]>  Name\",\"CN=x\",\"Kept\",\"CN=k\"\n");
    const fs::path exported = scratch / "exported.xml";
    const command_result export_run = export_into(exported);
    ASSERT_EQ(export_run.status, 0) << export_run.err;
    const std::string prefix = "cloudscan-config: warning: ";
    const std::string later = ", which a later import of this export ";
    EXPECT_EQ(export_run.err,
              prefix + "enabled holds 2" + later + "would store 0 instead\n" + prefix +
                  "type holds 7" + later + "would store 1 (cloud) instead\n" + prefix +
                  "submit_by_extensions/custom_extensions holds \"a,b\"" + later +
                  "would store as \"a\", \"b\" instead\n" + prefix +
                  "exceptions/trusted_sources holds \"Vendor]]>  Name\", common name \"CN=x\"" +
                  later + "would store \"Vendor]]> Name\", common name \"CN=x\" instead\n" +
                  prefix + "exceptions/folders holds \".\\\\tmp\\\\\"" + later + "would drop\n" +
                  prefix + "exceptions/folders holds \"C:\\\\a*\\\\\"" + later + "would drop\n" +
                  prefix + "exceptions/folders holds \"\"C:\\\\q\"\"" + later +
                  "would store \"C:\\\\q\" instead\n" + prefix +
                  "exceptions/files holds values that a later import of this export would store in "
                  "another "
                  "order or number\n");
    // --quiet exports the same and leaves the warnings out.
    const command_result quiet_run = cli({"export", "--quiet", exported.string()});
    EXPECT_EQ(quiet_run.status, 0);
    EXPECT_EQ(quiet_run.err, "");
    // What the warnings said is what the dry run finds.
    const command_result dry_run = cli({"import", "--dry-run", "--quiet", exported.string()});
    EXPECT_EQ(dry_run.status, 3);

    // Once imported, the export is in step with the settings and says nothing.
    ASSERT_EQ(cli({"import", "--quiet", exported.string()}).status, 0);
    const command_result again = export_into(exported);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(cli({"import", "--dry-run", "--quiet", exported.string()}).status, 0);
}

// The export replaces the first of two sections under the root and appends its own after the
// second, which a later import then reads: the export says so.
TEST_F(ExportRoundTrip, AnEarlierSectionThatALaterImportWouldReadIsTold) {
    const fs::path exported =
        scratch.write("two.xml",
                      "<orvane_configuration>\n<orvane_version>6.0.0</orvane_version>\n"
                      "<cloudscan><type>appliance</type></cloudscan>\n"
                      "<cloudscan><type>appliance</type></cloudscan>\n"
                      "</orvane_configuration>\n");
    write_file(registry, "cloudscan-config registry 1\n");
    const command_result export_run = cli({"export", exported.string()});
    ASSERT_EQ(export_run.status, 0) << export_run.err;
    EXPECT_EQ(export_run.err,
              "cloudscan-config: warning: the document holds another cloudscan section before the "
              "one written, which a later import of this export would read instead\n");
    EXPECT_EQ(cli({"import", "--dry-run", "--quiet", exported.string()}).status, 3);
}

}  // namespace

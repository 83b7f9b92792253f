// Names and texts chosen to drive a terminal (8-bit CSI, ESC and BEL sequences, C1 and
// bidirectional controls, bytes that are not UTF-8), in a document, its file name and the
// registry file's: the built command prints them only as escapes, in text and in JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/printable_output.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::json_value;
using cli_test::parse_json;
using cli_test::unprintable;

// In JSON this stands in for each byte that is not part of valid UTF-8, where the text output
// prints \xNN.
const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD

// An element name with a raw 0x9B, a right-to-left override, a byte that is no UTF-8 and a
// four-byte sequence cut short at its end; texts with C1 and bidirectional controls, raw or as
// character references (which a UTF-8 document reads as those characters), raw ESC and BEL, and a
// backslash before x.
const std::string hostile_document =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<orvane_configuration>\n<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n"
    "<detect\x9Blevel\xE2\x80\xAE\xFF\xF0\x9F\x98/>\n"
    "<type>cl&#x9b;oud&#x202e;</type>\n"
    "<when a\x9B=\"\x1B[2J\">&#x7;often&#x85;</when>\n"
    "<submit_by_extensions><custom_extensions>exe,ps1\xC2\x85</custom_extensions></"
    "submit_by_extensions>\n"
    "<exceptions>"
    "<folders><folder>C:\\Temp\x1B[31m&#x202e;\x07</folder></folders>"
    "<files><file>C:\\x1B</file></files>"
    "<trusted_sources><trusted_source><display_name>Agent&#x9b;</display_name>"
    "<signing_cert><common_name>CN&#x7;</common_name></signing_cert></trusted_source></"
    "trusted_sources>"
    "</exceptions>\n"
    "</cloudscan>\n</orvane_configuration>\n";

class HostileText : public ::testing::Test {
protected:
    void SetUp() override {
        runner = std::make_unique<cli_test::command_runner>(directory / "sandbox");
    }
    void TearDown() override { runner.reset(); }

    // The command, whose every output must be printable whatever it says.
    command_result cli(const std::vector<std::string>& arguments) {
        // These are EXPECTs, not ASSERTs, so a test still gets the result and can report its own
        // mismatches beside an unprintable byte.
        const command_result result = runner->run(arguments);
        EXPECT_EQ(unprintable(result.out), "") << result.out;
        EXPECT_EQ(unprintable(result.err), "") << result.err;
        return result;
    }

    // The order of the members matters: directory is initialised from scratch, so scratch must be
    // declared first, and the runner, whose sandbox lies inside, is destroyed before both.
    const test_support::scratch_directory scratch;
    const fs::path directory = scratch.path();
    std::unique_ptr<cli_test::command_runner> runner;
};

void expect_holds(const std::string& output, const std::string& part) {
    EXPECT_NE(output.find(part), std::string::npos) << part << "\nin\n" << output;
}

// The steps build on each other: check and the dry runs come first, while nothing is stored, then
// the import fills the registry file, and both forms of show read back what it stored.
TEST_F(HostileText, ADocumentsNamesAndTextsReachTheTerminalOnlyAsEscapes) {
    const std::string file = (directory / "site \x1B]0;title\x07 \xE2\x80\xAE.xml").string();
    const std::string shown_file = directory.string() + "/site \\x1B]0;title\\x07 \\u{202E}.xml";
    const std::string registry = (directory / "registry \x1B[2J.txt").string();
    const std::string shown_registry = directory.string() + "/registry \\x1B[2J.txt";
    cli_test::write_file(file, hostile_document);
    // Takes the arguments by value, since it puts the --registry option in front of the command
    // word.
    const auto on_registry = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry});
        return cli(arguments);
    };

    // The document gives warnings but no errors, as the summary line expected below says, and
    // check ends with 4 for it.
    const command_result checked = on_registry({"check", file});
    EXPECT_EQ(checked.status, 4) << checked.err;
    expect_holds(
        checked.out,
        shown_file + ":5:1: warning: detect\\x9Blevel\\u{202E}\\xFF\\xF0\\x9F\\x98: not read");
    expect_holds(checked.out, "\"cl\\u{009B}oud\\u{202E}\" is none of the type words");
    expect_holds(checked.out, "the attribute a\\x9B=\"\\x1B[2J\" is ignored");
    expect_holds(checked.out, "the text \"\\x07often\\u{0085}\" is not read");
    expect_holds(checked.out, "\n" + shown_file + ": 0 errors, ");

    const command_result checked_json = on_registry({"check", "--json", file});
    EXPECT_EQ(checked_json.status, 4);
    const json_value report = parse_json(checked_json.out);
    // The file name is valid UTF-8, so parsing the JSON gives it back unchanged. The element name
    // is not: its five stray bytes, one after "detect" and four at the end, each come back as
    // U+FFFD.
    EXPECT_EQ(report["file"].text, file);
    EXPECT_EQ(report["findings"].items.at(0)["element"].text,
              "orvane_configuration/cloudscan/detect" + fffd + "level\xE2\x80\xAE" + fffd + fffd +
                  fffd + fffd);

    const command_result dry_json = on_registry({"import", "--dry-run", "--json", file});
    EXPECT_EQ(dry_json.status, 3) << dry_json.err;
    const json_value dry_report = parse_json(dry_json.out);
    EXPECT_EQ(dry_report["registry_file"].text, registry);
    // A dry run must report as many findings as check did for the same document.
    EXPECT_EQ(dry_report["findings"].items.size(), report["findings"].items.size());

    const command_result dry = on_registry({"import", "--dry-run", file});
    EXPECT_EQ(dry.status, 3) << dry.err;
    expect_holds(dry.out,
                 "(dry run: the registry file " + shown_registry + " is left as it was):\n");

    // The report of what changed cannot be made to read otherwise: every stored text is escaped.
    const command_result imported = on_registry({"import", file});
    // An ASSERT, because the show commands below have nothing to read if the import stored
    // nothing.
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Real backslashes are doubled, so C:\Temp prints as C:\\Temp and cannot be mistaken for the
    // start of an escape. The backslash at the end is not in the document; the stored folder has
    // it.
    expect_holds(imported.out, "    + \"C:\\\\Temp\\x1B[31m\\u{202E}\\x07\\\\\"\n");

    const command_result shown = on_registry({"show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    expect_holds(shown.out, "  \"C:\\\\Temp\\x1B[31m\\u{202E}\\x07\\\\\"\n");
    // The document holds a backslash followed by the letters x1B, not an ESC. The doubled
    // backslash keeps the two apart.
    expect_holds(shown.out, "  \"C:\\\\x1B\"\n");
    expect_holds(shown.out, "  \"Agent\\u{009B}\", common name \"CN\\x07\"\n");
    expect_holds(shown.out, "  \"ps1\\u{0085}\"\n");

    const command_result shown_json = on_registry({"show", "--json"});
    EXPECT_EQ(shown_json.status, 0) << shown_json.err;
    // JSON loses nothing here: parsed again, the folder has its raw ESC, U+202E and BEL, with
    // single backslashes.
    EXPECT_EQ(parse_json(shown_json.out)["exceptions"]["folders"].strings(),
              std::vector<std::string>{"C:\\Temp\x1B[31m\xE2\x80\xAE\x07\\"});
}

struct named_case {
    const char* what;
    std::vector<std::string> arguments;  // "@DIR" stands for the test's directory
    int status;
    std::string says;  // a part of what it prints
};

// Each row makes one command fail over a name with control characters or bad bytes, and expects
// both the exit status and the escaped name in the message.
TEST_F(HostileText, FileNamesAreEscapedInEveryMessageThatNamesThem) {
    const std::string dir = directory.string();
    cli_test::write_file(directory / "registry\x1B.txt", "junk\n");
    const named_case cases[] = {
        {"a document name that is not UTF-8",
         {"check", "@DIR/bad\xFF.xml"},
         2,
         "the file name @DIR/bad\\xFF.xml is not valid UTF-8"},
        {"a missing document",
         {"check", "@DIR/gone\x1B[2J.xml"},
         5,
         "@DIR/gone\\x1B[2J.xml: error: the import refuses this document: no such file "
         "[unreadable-file]\n"},
        {"an export that fails",
         {"export", "@DIR/gone\xC2\x9B\x07.xml"},
         1,
         "cloudscan-config: export of @DIR/gone\\u{009B}\\x07.xml failed: no such file\n"},
        {"--registry in a missing directory",
         {"--registry", "@DIR/no\x07/r.txt", "show"},
         2,
         "--registry @DIR/no\\x07/r.txt: the directory @DIR/no\\x07 does not exist\n"},
        {"a registry file that cannot be parsed",
         {"--registry", "@DIR/registry\x1B.txt", "show"},
         1,
         "cannot use the registry file @DIR/registry\\x1B.txt: it cannot be parsed at line 1"},
        {"a module that does not exist",
         {"--module", "@DIR/module\x1B.so", "export", "@DIR/x.xml"},
         2,
         "cannot load the module @DIR/module\\x1B.so: @DIR/module\\x1B.so: "},
        {"an unknown option", {"--\x1B[2J", "show"}, 2, "unknown option --\\x1B[2J\n"},
    };
    const auto with_directory = [&dir](std::string text) {
        // Searches from the start after each replacement, so a directory path that itself held
        // "@DIR" would loop without end.
        for (std::size_t at = text.find("@DIR"); at != std::string::npos; at = text.find("@DIR"))
            text.replace(at, 4, dir);
        return text;
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments;
        // Rows that do not begin with --registry get an ordinary registry path in the scratch
        // directory, so their failure comes from the name under test.
        if (c.arguments[0] != "--registry") arguments = {"--registry", dir + "/registry.txt"};
        for (const std::string& argument : c.arguments)
            arguments.push_back(with_directory(argument));
        const command_result result = cli(arguments);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // A row does not say which stream carries its message, so both are searched; cli has
        // already checked each for unprintable bytes.
        expect_holds(result.out + result.err, with_directory(c.says));
    }
}

}  // namespace

// cloudscan-config check, end to end: the built command on small documents, each with the one
// thing it has to say at its line and column, the same findings as JSON, and what the import then
// stores, which must be what the check said it would store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::json_value;
using cli_test::parse_json;
using cli_test::write_file;

// A current document whose section holds `body`, which begins at line 4, column 1.
std::string in_section(const std::string& body) {
    return "<orvane_configuration>\n<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n" + body +
           "\n</cloudscan>\n</orvane_configuration>\n";
}

std::string in_exceptions(const std::string& body) {
    return in_section("<exceptions>" + body + "</exceptions>");
}

// Puts two folders and two trusted sources into the settings, for documents that take them away.
const std::string settings_with_lists = in_section(
    "<exceptions><trusted_sources><trusted_source><display_name>Agent</display_name>"
    "<signing_cert><common_name>Halvex</common_name></signing_cert></trusted_source></"
    "trusted_sources>"
    "<folders><folder>C:\\Old\\</folder><folder>D:\\Old\\</folder></folders></exceptions>");

struct row {
    const char* what;
    std::string document;
    const char* severity;  // of the one finding
    const char* rule;
    int line;  // 0: the finding has no place
    int column;
    const char* says;          // a part of its message
    std::string prepare = {};  // a document imported first
};

std::string nested(std::size_t levels) {
    std::string text = "<orvane_configuration>";
    for (std::size_t i = 0; i < levels; ++i) text += "<a>";
    for (std::size_t i = 0; i < levels; ++i) text += "</a>";
    return text + "</orvane_configuration>\n";
}

const std::vector<row>& rows() {
    static const std::vector<row> table = {
        // The document as a whole.
        {"a missing file", "", "error", "unreadable-file", 0, 0, "no such file"},
        {"no XML at all", "\n", "error", "no-xml", 0, 0, "holds no XML document"},
        {"not well-formed", "<orvane_configuration>\n  <cloudscan>\n    <type>cloud</tipe>\n",
         "error", "not-well-formed", 3, 16, "not well-formed XML at line 3 column 16"},
        {"nested too deep", nested(501), "error", "document-limit", 0, 0,
         "more than 500 levels deep"},
        {"no root element", "<!-- only a comment -->\n", "warning", "no-root", 0, 0,
         "no root element"},
        {"a foreign root", "<configuration>\n<cloudscan/>\n</configuration>\n", "warning",
         "foreign-root", 1, 1, "not orvane_configuration"},
        {"no section", "<orvane_configuration>\n  <Cloudscan/>\n</orvane_configuration>\n",
         "warning", "no-section", 1, 1, "did you mean Cloudscan at line 2 column 3?"},
        {"a legacy section in a current document",
         "<orvane_configuration>\n<orvane_version>5.5.0</"
         "orvane_version>\n<antivirus><real_time_protection>"
         "<cloudscan/></real_time_protection></antivirus>\n</orvane_configuration>\n",
         "warning", "legacy-section-ignored", 3, 34, "\"5.5.0\" does not sort before it"},
        {"a legacy section read",
         "<orvane_configuration>\n<version>5.10.0</version>\n<antivirus><real_time_protection>"
         "<cloudscan/></real_time_protection></antivirus>\n</orvane_configuration>\n",
         "note", "legacy-place", 3, 34, "\"5.10.0\" sorts before 5.5.0 as text"},
        {"a second section",
         "<orvane_configuration>\n<cloudscan/>\n<cloudscan><type>appliance</type></cloudscan>\n"
         "</orvane_configuration>\n",
         "warning", "duplicate-element", 3, 1, "only the first, at line 2 column 1, is"},
        {"an element of another group", in_section("<action>alert</action>"), "warning",
         "unknown-element", 4, 1, "did you mean remediation/action?"},
        // Elements the reader never looks at.
        {"a misspelt element", in_section("<detect_levle>3</detect_levle>"), "warning",
         "unknown-element", 4, 1, "detect_levle: not read; did you mean detect_level?"},
        {"a misspelt element in a group",
         in_section("<remediation><acton>alert</acton></remediation>"), "warning",
         "unknown-element", 4, 14, "acton: not read; did you mean action?"},
        {"a name in other letter case", in_section("<when><Web_Downloads>1</Web_Downloads></when>"),
         "warning", "unknown-element", 4, 7, "did you mean web_downloads?"},
        {"an element far from every name", in_section("<colour>red</colour>"), "warning",
         "unknown-element", 4, 1, "cloudscan has no such element"},
        {"a second element of a name", in_section("<type>cloud</type>\n<type>appliance</type>"),
         "warning", "duplicate-element", 5, 1, "only the first type, at line 4 column 1, is"},
        {"an attribute", in_section("<detect_level unit=\"x\">3</detect_level>"), "warning",
         "attribute", 4, 15, "unit=\"x\" is ignored"},
        {"text in a group", in_section("<when>often</when>"), "warning", "text-in-group", 4, 7,
         "the text \"often\" is not read"},
        // Values.
        {"enabled other than 1", in_section("<enabled>yes</enabled>"), "warning", "enabled-not-1",
         4, 1, "\"yes\" is not 1, which alone turns the feature on, so it becomes 0"},
        {"enabled without text", in_section("<enabled/>"), "warning", "enabled-not-1", 4, 1,
         "it is empty"},
        {"a flag neither 0 nor 1",
         in_section("<submit_by_extensions><enabled>true</enabled></submit_by_extensions>"),
         "warning", "flag-not-understood", 4, 23, "\"true\" is neither 0 nor 1, so it stays 0"},
        {"a switch neither 0 nor 1", in_section("<when><web_downloads>2</web_downloads></when>"),
         "warning", "switch-out-of-range", 4, 7,
         "\"2\" is neither 0 nor 1, the values of this switch, so it becomes 2"},
        {"a number that stops", in_section("<detect_level>12abc</detect_level>"), "warning",
         "number-stops", 4, 1, "read only up to \"a\", so it becomes 12"},
        {"an upper-case 0X", in_section("<detect_level>0X1A</detect_level>"), "warning",
         "number-stops", 4, 1, "only a lower-case \"0x\""},
        {"a negative number", in_section("<response_timeout>-1</response_timeout>"), "warning",
         "number-wraps", 4, 1, "so it becomes 4294967295"},
        {"a number too large", in_section("<response_timeout>99999999999</response_timeout>"),
         "warning", "number-overflow", 4, 1, "above 4294967295"},
        {"notification_type above 2", in_section("<notification_type>7</notification_type>"),
         "warning", "number-out-of-range", 4, 1, "so it becomes 0"},
        {"a number without digits", in_section("<detect_level>high</detect_level>"), "warning",
         "number-no-digits", 4, 1, "holds no digits, so it becomes 0"},
        // The import skips the runtime's white space, U+00A0 among it, before the digits.
        {"a number after a no-break space",
         in_section("<detect_level>\xC2\xA0"
                    "7</detect_level>"),
         "note", "number-form", 4, 1, "is read as a plain decimal number, so it becomes 7"},
        {"a number without text", in_section("<detect_level>5<!-- was 3 --></detect_level>"),
         "warning", "no-text", 4, 1, "it holds 2 nodes"},
        {"a hexadecimal number", in_section("<detect_level>0x1A</detect_level>"), "note",
         "number-form", 4, 1, "is hexadecimal, so it becomes 26"},
        {"a word in other letter case", in_section("<type>Cloud</type>"), "warning", "word-case", 4,
         1, "did you mean \"cloud\"?"},
        {"a word outside the table", in_section("<type>hybrid</type>"), "warning", "unknown-word",
         4, 1, "none of the type words (appliance, cloud), so it stays 1 (cloud)"},
        {"a remediation word in capitals",
         in_section("<remediation><action>ALERT</action></remediation>"), "note", "word-case", 4,
         14, "so it becomes 1 (alert)"},
        {"an on_error word outside the table",
         in_section("<remediation><on_error>deny</on_error></remediation>"), "warning",
         "unknown-word", 4, 14, "so it stays 1 (block)"},
        // Lists and paths.
        {"empty extensions",
         in_section("<submit_by_extensions><custom_extensions>exe,,dll,</custom_extensions>"
                    "</submit_by_extensions>"),
         "note", "list-empty-items", 4, 23, "2 empty items are dropped, leaving 2"},
        {"an extension with a blank",
         in_section("<submit_by_extensions><custom_extensions>exe, dll"
                    "</custom_extensions></submit_by_extensions>"),
         "warning", "list-item-blanks", 4, 23, "\" dll\" keeps its blanks"},
        {"a slash", in_exceptions("<folders><folder>C:/Data/Logs</folder></folders>"), "warning",
         "path-rejected-character", 4, 22, "holds \"/\""},
        {"a line feed in a quoted text stays on the finding's line",
         in_exceptions("<folders><folder><![CDATA[C:/a\nb]]></folder></folders>"), "warning",
         "path-rejected-character", 4, 22, "\"C:/a\\x0Ab\" holds \"/\""},
        {"a parent step",
         in_exceptions("<folders><folder>C:\\Temp\\..\\Windows</folder></folders>"), "warning",
         "path-parent-step", 4, 22, "parent step"},
        {"a leading full stop", in_exceptions("<files><file>.hidden</file></files>"), "warning",
         "path-leading-full-stop", 4, 20, "begins with \".\""},
        {"a lone quote", in_exceptions("<files><file>\"</file></files>"), "warning",
         "path-empty-in-quotes", 4, 20, "empty once its quotes are removed"},
        {"blanks only", in_exceptions("<files><file><![CDATA[  ]]></file></files>"), "warning",
         "path-blank", 4, 20, "only blanks"},
        {"an item holding a comment", in_exceptions("<files><file>C:\\a<!-- b --></file></files>"),
         "warning", "path-no-text", 4, 20, "it holds 2 nodes"},
        {"an empty item among others", in_exceptions("<files><file>C:\\a</file><file/></files>"),
         "note", "path-empty", 4, 37, "an empty item is skipped"},
        {"quotes", in_exceptions("<files><file>\"C:\\x y\"</file></files>"), "note",
         "path-quotes-removed", 4, 20, "stored as \"C:\\\\x y\""},
        {"a tail after the quotes", in_exceptions("<files><file>\"C:\\x\"tail</file></files>"),
         "warning", "path-quote-tail", 4, 20, "\"tail\", is dropped"},
        {"a folder without its backslash",
         in_exceptions("<folders><folder>C:\\Data</folder></folders>"), "note",
         "folder-backslash-added", 4, 22,
         "\"C:\\\\Data\" is stored as \"C:\\\\Data\\\\\", ending in \"\\\\\""},
        {"a duplicate folder",
         in_exceptions("<folders><folder>C:\\Data\\</folder><folder>C:\\Data\\</folder>"
                       "</folders>"),
         "note", "path-duplicate", 4, 47, "same path as the item at line 4 column 22"},
        {"a folder's path again among the files, which is no duplicate",
         in_exceptions(
             "<folders><folder>C:\\Data</folder></folders><files><file>C:\\Data\\</file></files>"),
         "note", "folder-backslash-added", 4, 22, "stored as \"C:\\\\Data\\\\\""},
        {"a path with a blank kept",
         in_exceptions("<files><file><![CDATA[C:\\x ]]></file></files>"), "warning",
         "path-blanks-kept", 4, 20, "keeps the blanks"},
        {"a trusted source without a common name",
         in_exceptions(
             "<trusted_sources><trusted_source><display_name>Tools</display_name><signing_cert/>"
             "</trusted_source></trusted_sources>"),
         "warning", "source-dropped", 4, 30, "is dropped: there is no signing_cert/common_name"},
        {"a trusted source with a long name",
         in_exceptions("<trusted_sources><trusted_source><display_name>" + std::string(300, 'n') +
                       "</display_name><signing_cert><common_name>CN</common_name></signing_cert>"
                       "</trusted_source></trusted_sources>"),
         "warning", "source-name-cut", 4, 30, "is 300 code units long and is cut to its first 260"},
        {"exceptions without folders", in_exceptions("<files/>"), "warning", "list-emptied", 4, 1,
         "empties the folders list, which holds 2 items", settings_with_lists},
    };
    return table;
}

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        runner = std::make_unique<cli_test::command_runner>(directory / "sandbox");
    }
    void TearDown() override { runner.reset(); }

    command_result cli(const fs::path& registry, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry.string()});
        return runner->run(arguments);
    }

    test_support::scratch_directory scratch;
    const fs::path directory = scratch.path();
    std::unique_ptr<cli_test::command_runner> runner;
};

// Every line of the text form but the summary, without the file's name in front.
std::vector<std::string> finding_lines(const std::string& out, const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        start = end + 1;
        EXPECT_EQ(line.rfind(file + ":", 0), 0u) << line;
        lines.push_back(line.substr(file.size() + 1));
    }
    if (!lines.empty()) lines.pop_back();  // the summary
    return lines;
}

const json_value* setting_in(const json_value& shown, const std::string& path) {
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) return &shown[path];
    return &shown[path.substr(0, slash)][path.substr(slash + 1)];
}

bool holds(const json_value& list, const std::string& item) {
    for (const json_value& entry : list.items) {
        if (entry.type == json_value::kind::string ? entry.text == item
                                                   : entry["display_name"].text == item)
            return true;
    }
    return false;
}

// What the import stored agrees with the finding's "after".
void expect_stored_as_found(const json_value& shown, const json_value& f) {
    if (f["setting"].is_null() || !f.has("after")) return;
    const std::string setting = f["setting"].text;
    SCOPED_TRACE(setting + ": " + f["message"].text);
    const json_value& stored = *setting_in(shown, setting);
    const json_value& after = f["after"];
    switch (after.type) {
    case json_value::kind::number:
        EXPECT_EQ(stored.text, after.text);
        break;
    case json_value::kind::string:  // a path kept
        EXPECT_TRUE(holds(stored, after.text));
        break;
    case json_value::kind::null:  // a path or trusted source dropped
        EXPECT_FALSE(holds(stored, f["text"].type == json_value::kind::array
                                       ? f["text"].items[0].text
                                       : f["text"].text));
        break;
    case json_value::kind::array:
        if (setting == "exceptions/trusted_sources") {
            bool found = false;
            for (const json_value& entry : stored.items)
                found = found || (entry["display_name"].text == after.items[0].text &&
                                  entry["common_name"].text == after.items[1].text);
            EXPECT_TRUE(found);
        } else {
            EXPECT_EQ(stored.strings(), after.strings());
        }
        break;
    default:
        ADD_FAILURE() << "an after of an unexpected kind";
    }
}

TEST_F(CheckCommand, EachDocumentGivesItsOneFindingInTextAndJson) {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const row& r = rows()[i];
        SCOPED_TRACE(r.what);
        const fs::path registry = directory / ("registry-" + std::to_string(i) + ".txt");
        if (!r.prepare.empty()) {
            write_file(directory / "prepare.xml", r.prepare);
            ASSERT_EQ(cli(registry, {"import", (directory / "prepare.xml").string()}).status, 0);
        }
        const std::string file = (directory / ("document-" + std::to_string(i) + ".xml")).string();
        if (std::string(r.rule) != "unreadable-file") write_file(file, r.document);
        const std::string registry_before =
            fs::exists(registry) ? cli_test::read_file(registry) : "";

        const command_result text = cli(registry, {"check", file});
        const int status = std::string(r.severity) == "error"     ? 5
                           : std::string(r.severity) == "warning" ? 4
                                                                  : 0;
        EXPECT_EQ(text.status, status) << text.out << text.err;
        EXPECT_EQ(text.err, "");
        const std::vector<std::string> lines = finding_lines(text.out, file);
        ASSERT_EQ(lines.size(), 1u) << text.out;
        const std::string place =
            r.line > 0 ? std::to_string(r.line) + ":" + std::to_string(r.column) + ":" : "";
        EXPECT_EQ(lines[0].rfind(place + " " + r.severity + ": ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(r.says), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(r.rule).size() - 3),
                  std::string(" [") + r.rule + "]");

        const command_result json = cli(registry, {"check", "--json", file});
        EXPECT_EQ(json.status, text.status);
        const json_value report = parse_json(json.out);
        EXPECT_EQ(report["file"].text, file);
        ASSERT_EQ(report["findings"].items.size(), 1u);
        const json_value& f = report["findings"].items[0];
        EXPECT_EQ(f["severity"].text, r.severity);
        EXPECT_EQ(f["rule"].text, r.rule);
        EXPECT_EQ(f["line"].is_null() ? "" : f["line"].text + ":" + f["column"].text + ":", place);
        EXPECT_EQ(lines[0],
                  place + " " + r.severity + ": " + f["message"].text + " [" + r.rule + "]");
        EXPECT_EQ(report[std::string(r.severity) + "s"].text, "1");

        // The check changes nothing.
        EXPECT_EQ(fs::exists(registry) ? cli_test::read_file(registry) : "", registry_before);
        if (status == 5) continue;
        ASSERT_EQ(cli(registry, {"import", file}).status, 0);
        const command_result shown = cli(registry, {"show", "--json"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        expect_stored_as_found(parse_json(shown.out), f);
    }
}

// A document that gives no finding at all.
const std::string clean_document = in_section(
    "<enabled>1</enabled>\n<detect_level>4</detect_level>\n<type>appliance</type>\n"
    "<remediation><action>alert</action><on_error>allow</on_error></remediation>\n"
    "<submit_by_extensions><enabled>1</enabled><custom_extensions>exe,dll"
    "</custom_extensions></submit_by_extensions>\n"
    "<exceptions><trusted_sources/><folders><folder><![CDATA[]]></folder></folders>"
    "<files><file>C:\\a.exe</file></files></exceptions>");

TEST_F(CheckCommand, ADocumentWithNothingToSayGivesNoFinding) {
    const fs::path registry = directory / "registry.txt";
    const fs::path file = directory / "clean.xml";
    write_file(file, clean_document);
    const command_result text = cli(registry, {"check", file.string()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, file.string() + ": nothing to report\n");
    const command_result json = cli(registry, {"check", "--json", file.string()});
    EXPECT_EQ(json.status, 0);
    const json_value report = parse_json(json.out);
    EXPECT_TRUE(report["findings"].items.empty());
    for (const char* count : {"errors", "warnings", "notes"})
        EXPECT_EQ(report[count].text, "0") << count;
}

// One document with many findings: every line in the compilers' form, in document order, the
// summary counting them, and the JSON carrying the same.
TEST_F(CheckCommand, FindingsComeInDocumentOrderWithASummary) {
    const fs::path registry = directory / "registry.txt";
    const fs::path file = directory / "many.xml";
    write_file(file,
               in_section("<exceptions><folders><folder>C:\\b</folder></folders></exceptions>\n"
                          "<acton>alert</acton>\n<detect_level>12abc</detect_level>"));
    const command_result text = cli(registry, {"check", file.string()});
    EXPECT_EQ(text.status, 4);
    const std::vector<std::string> lines = finding_lines(text.out, file.string());
    ASSERT_EQ(lines.size(), 3u) << text.out;
    EXPECT_EQ(lines[0].rfind("4:22: note: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1],
              "5:1: warning: acton: not read; did you mean remediation/action? [unknown-element]");
    EXPECT_EQ(lines[2].rfind("6:1: warning: ", 0), 0u) << lines[2];
    EXPECT_NE(text.out.find("\n" + file.string() + ": 0 errors, 2 warnings, 1 note\n"),
              std::string::npos);
    const json_value report = parse_json(cli(registry, {"check", "--json", file.string()}).out);
    ASSERT_EQ(report["findings"].items.size(), 3u);
    EXPECT_EQ(report["findings"].items[1]["element"].text, "orvane_configuration/cloudscan/acton");
}

// An import prints check's warnings after its report, and --strict lets them stop it: on a
// hand-edited document with three warnings and a note, and on a clean one.
TEST_F(CheckCommand, ImportsSayWhatTheyIgnoredAndStrictOnesRefuseIt) {
    const fs::path edited = directory / "edited.xml";
    write_file(edited, in_section("<enabled>yes</enabled>\n<colour>red</colour>\n"
                                  "<response_timeout>99999999999</response_timeout>\n"
                                  "<detect_level>0x1A</detect_level>"));
    const fs::path clean = directory / "clean.xml";
    write_file(clean, clean_document);
    const fs::path start = directory / "start.xml";
    write_file(start, in_section("<detect_level>2</detect_level>"));

    // The lines are check's own: its warnings, in its order, then the count.
    const fs::path check_registry = directory / "check-registry.txt";
    ASSERT_EQ(cli(check_registry, {"import", "--quiet", start.string()}).status, 0);
    const command_result checked = cli(check_registry, {"check", edited.string()});
    ASSERT_EQ(checked.status, 4);
    std::string warnings;
    for (const std::string& line : finding_lines(checked.out, edited.string()))
        if (line.find(": warning: ") != std::string::npos)
            warnings += edited.string() + ":" + line + "\n";
    ASSERT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 3) << checked.out;
    const std::string tail =
        "3 warnings; 'cloudscan-config check " + edited.string() + "' lists them with 1 note\n";
    const std::string imported = warnings + "cloudscan-config: " + edited.string() + ": " + tail;
    const std::string refused =
        warnings + "cloudscan-config: " + edited.string() + " not imported (--strict): " + tail;

    enum class output { report, nothing, json };
    struct import_case {
        const char* what;
        std::vector<std::string> arguments;  // the document follows
        fs::path document;
        int status;
        output out;
        std::string err;
        bool stored;  // the registry file changed
    };
    const import_case cases[] = {
        {"an import", {"import"}, edited, 0, output::report, imported, true},
        {"run with an import word", {"run", "import"}, edited, 0, output::report, imported, true},
        {"a dry run", {"import", "--dry-run"}, edited, 3, output::report, imported, false},
        {"a quiet import", {"import", "--quiet"}, edited, 0, output::nothing, "", true},
        {"a quiet dry run",
         {"import", "--dry-run", "--quiet"},
         edited,
         3,
         output::nothing,
         "",
         false},
        {"a strict import", {"import", "--strict"}, edited, 4, output::nothing, refused, false},
        {"a strict run", {"run", "--strict", "import"}, edited, 4, output::nothing, refused, false},
        {"a strict dry run",
         {"import", "--strict", "--dry-run"},
         edited,
         4,
         output::nothing,
         refused,
         false},
        {"a strict quiet import",
         {"import", "--strict", "--quiet"},
         edited,
         4,
         output::nothing,
         "",
         false},
        {"a strict JSON import",
         {"import", "--strict", "--json"},
         edited,
         4,
         output::json,
         "",
         false},
        {"a strict import of a clean document",
         {"import", "--strict"},
         clean,
         0,
         output::report,
         "",
         true},
        {"a strict JSON import of a clean document",
         {"import", "--strict", "--json"},
         clean,
         0,
         output::json,
         "",
         true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const import_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path registry = directory / ("registry-" + std::to_string(i) + ".txt");
        ASSERT_EQ(cli(registry, {"import", "--quiet", start.string()}).status, 0);
        const std::string before = cli_test::read_file(registry);

        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(c.document.string());
        const command_result result = cli(registry, arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(cli_test::read_file(registry) != before, c.stored);
        switch (c.out) {
        case output::report:
            EXPECT_NE(result.out.find("detect_level: 2 -> "), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("warning"), std::string::npos) << result.out;
            break;
        case output::nothing:
            EXPECT_EQ(result.out, "");
            break;
        case output::json: {
            const json_value report = parse_json(result.out);
            const bool refusal = c.status != 0;
            EXPECT_EQ(report["refused"].boolean, refusal);
            EXPECT_EQ(report["changed"].boolean, !refusal);
            EXPECT_EQ(report["changes"].items.empty(), refusal);
            EXPECT_EQ(report["findings"].items.size(), refusal ? 4u : 0u);
            break;
        }
        }
    }
}

TEST_F(CheckCommand, UsageErrorsAndAnUnreadableRegistryHaveTheirOwnStatuses) {
    const fs::path registry = directory / "registry.txt";
    EXPECT_EQ(cli(registry, {"check"}).status, 2);
    EXPECT_EQ(cli(registry, {"check", "a.xml", "b.xml"}).status, 2);
    EXPECT_EQ(cli(registry, {"check", "--dry-run", "a.xml"}).status, 2);
    // The settings the import starts from cannot be read: the check cannot say what would happen.
    write_file(registry, "not a registry file\n");
    const command_result unreadable = cli(registry, {"check", "a.xml"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
}

}  // namespace

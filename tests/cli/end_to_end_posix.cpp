// cloudscan-config end to end: the built command, the real module, the korvel stand-in and a
// registry file of each test's own, run as child processes.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/registry/registry_api.h"
#include "platform/registry.h"
#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::json_value;
using cli_test::parse_json;
using cli_test::read_file;
using cli_test::write_file;

const fs::path examples = CLOUDSCAN_EXAMPLES_DIR;
const fs::path complete_example = examples / "orvane-6.0.0.xml";
const fs::path legacy_example = examples / "orvane-5.4.0-legacy.xml";
const fs::path template_example = examples / "template.xml";

// The complete example as stored: extensions without their empty items, the entry without a
// common name dropped, folders merged, given their "\", unquoted, refused and sorted; show doubles
// each backslash.
const std::string complete_example_settings = R"(enabled: 1
notification_type: 1
detect_level: 3
type: 1 (cloud)
response_timeout: 120
when/executables_on_removable_media: 1
when/executables_on_mapped_nw_drives: 1
when/web_downloads: 2
when/email_downloads: 1
remediation/action: 2 (quarantine)
remediation/on_error: 0 (allow)
submit_by_extensions/enabled: 1
submit_by_extensions/use_custom_extensions: 1
submit_by_extensions/custom_extensions: 4 items
  "ps1"
  "js"
  "vbs"
  "hta"
exceptions/exclude_files_from_trusted_sources: 1
exceptions/trusted_sources: 2 entries
  "Halvex Update Service", common name "Halvex Software Signing"
  "Orvane Build Tools", common name "Halvex Build & Release <CA 2>"
exceptions/exclude_files_and_folders: 1
exceptions/folders: 4 items
  "C:\\Program Files\\Halvex\\Orvane\\"
  "D:\\Build Output"
  "E:\\Prüfberichte\\"
  "\\\\fileserver\\shared\\"
exceptions/files: 2 items
  "C:\\Tools\\orvane-agent.exe"
  "D:\\Build Output\\halvex-pack.exe"
)";

// Every element present, every value other than the complete example's.
const std::string other_document = R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_configuration>
    <orvane_version>6.0.0</orvane_version>
    <cloudscan>
        <enabled>0</enabled>
        <notification_type>2</notification_type>
        <detect_level>5</detect_level>
        <type>appliance</type>
        <response_timeout>30</response_timeout>
        <when>
            <executables_on_removable_media>3</executables_on_removable_media>
            <executables_on_mapped_nw_drives>4</executables_on_mapped_nw_drives>
            <web_downloads>5</web_downloads>
            <email_downloads>6</email_downloads>
        </when>
        <remediation>
            <action>alert</action>
            <on_error>block</on_error>
        </remediation>
        <submit_by_extensions>
            <enabled>0</enabled>
            <use_custom_extensions>0</use_custom_extensions>
            <custom_extensions>exe,dll,msi</custom_extensions>
        </submit_by_extensions>
        <exceptions>
            <exclude_files_from_trusted_sources>0</exclude_files_from_trusted_sources>
            <trusted_sources>
                <trusted_source>
                    <display_name>Orvane Agent</display_name>
                    <signing_cert><common_name>Halvex Agents</common_name></signing_cert>
                </trusted_source>
            </trusted_sources>
            <exclude_files_and_folders>0</exclude_files_and_folders>
            <folders><folder>F:\Archive</folder></folders>
            <files><file>F:\Archive\list.txt</file></files>
        </exceptions>
    </cloudscan>
</orvane_configuration>
)";

// The show output cut into one block per setting, keyed by the setting's path; a list's items
// belong to its block.
std::map<std::string, std::string> settings_blocks(const std::string& shown) {
    // A line that begins with two blanks is an item and joins the block opened before it; any
    // other line opens a block of its own. So "exceptions/files: 2 items" and the two quoted lines
    // below it end up under the key "exceptions/files". The map sorts by path, so the order of the
    // settings in the output is lost here; tests that care about order compare the whole text.
    std::map<std::string, std::string> blocks;
    std::string current;
    std::size_t start = 0;
    while (start < shown.size()) {
        std::size_t end = shown.find('\n', start);
        // A last line without a newline still counts: it ends at the text's end, and the step past
        // it stops the loop.
        if (end == std::string::npos) end = shown.size();
        const std::string line = shown.substr(start, end - start);
        // The key runs up to the first ": ", so a later colon, as in a value, does not matter. A
        // line without one is its own key.
        if (line.compare(0, 2, "  ") != 0) current = line.substr(0, line.find(": "));
        blocks[current] += line + "\n";
        start = end + 1;
    }
    return blocks;
}

// Everything after a report's first line: the changed settings themselves.
std::string report_body(const std::string& report) { return report.substr(report.find('\n') + 1); }

// A text shorter than the prefix compares unequal, so it gives false without a length check.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The report cut into one block of lines per changed setting, keyed by its path, without the
// report's first line.
std::map<std::string, std::vector<std::string>> report_blocks(const std::string& report) {
    // The margins are one step deeper than in the show output: a setting's line has two blanks, an
    // item's four and then its sign. That is why the item test looks for four blanks where
    // `settings_blocks` looks for two. Lines are kept apart in a vector so that a test can skip
    // the first and compare the items in order.
    std::map<std::string, std::vector<std::string>> blocks;
    std::string current;
    // Skips the summary line. In a text without a newline, npos + 1 wraps round to 0 and reading
    // starts at the beginning.
    std::size_t start = report.find('\n') + 1;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(start, end - start);
        // Cuts off the margin and what follows the path. In "  response_timeout: 30 -> 120" the ":
        // " stands at 18, so 16 characters from position 2 are taken, which is "response_timeout".
        // The line must have at least its two blanks, or substr throws.
        if (!starts_with(line, "    ")) current = line.substr(2, line.find(": ") - 2);
        blocks[current].push_back(line);
        start = end + 1;
    }
    return blocks;
}

// A JSON value written compactly, to compare two values whatever their layout.
std::string compact(const json_value& value) {
    // Recurses through arrays and objects. Strings go out without escapes and numbers as their
    // text, so the result is meant for comparing with another result of this function and not for
    // parsing again. Two spellings of one number would count as different.
    switch (value.type) {
    case json_value::kind::null:
        return "null";
    case json_value::kind::boolean:
        return value.boolean ? "true" : "false";
    case json_value::kind::number:
        return value.text;
    case json_value::kind::string:
        return "\"" + value.text + "\"";
    case json_value::kind::array: {
        std::string out = "[";
        // The comma goes in as soon as something follows the opening bracket, so the first item
        // gets none and an empty array stays "[]", the form the import test compares with.
        for (const json_value& item : value.items)
            out += (out.size() > 1 ? "," : "") + compact(item);
        return out + "]";
    }
    case json_value::kind::object: {
        std::string out = "{";
        for (const auto& [name, member] : value.members)
            out += (out.size() > 1 ? "," : "") + ("\"" + name + "\":") + compact(member);
        return out + "}";
    }
    }
    // Each kind listed above returns by itself; this covers a value outside them.
    return "";
}

// The examples' texts as the text report quotes them: they hold no control characters, so only
// their backslashes need escapes.
std::string quoted(const std::string& text) {
    // C:\Tools comes out as "C:\\Tools", quotes included. A text with a quote or a control
    // character would not match the report, so new example documents have to stay without them.
    std::string out = "\"";
    for (const char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "\"";
}

// Folders, files and extensions are plain strings in the JSON; a trusted source is an object with
// two names. The second form gives, for instance, "Orvane Agent", common name "Halvex Agents",
// which is how the text report and show write such an entry.
std::string item_text(const json_value& item) {
    if (item.type == json_value::kind::string) return quoted(item.text);
    return quoted(item["display_name"].text) + ", common name " + quoted(item["common_name"].text);
}

// A number of a change as the text report prints it: with its word when it has one.
std::string number_text(const json_value& change, const std::string& side) {
    // `side` is "old" or "new" and picks the pair of members to read. With new = 2 and new_word =
    // "quarantine" the result is "2 (quarantine)"; a setting whose word is absent or null gives
    // the bare number. Asking `has` first keeps the lookup to members that exist.
    const std::string word = side + "_word";
    if (!change.has(word) || change[word].is_null()) return change[side].text;
    return change[side].text + " (" + change[word].text + ")";
}

// The object holding the setting `path` ("when/web_downloads") in show --json, and its name.
std::pair<const json_value*, std::string> setting_in(const json_value& shown,
                                                     const std::string& path) {
    // "when/web_downloads" splits at position 4 into the object "when" and the name
    // "web_downloads"; a path without a slash lies in the outermost object. One level of nesting
    // is handled, as deep as the settings go. The pointer leads into `shown`, so the parsed value
    // has to be kept in a variable for as long as the result is used.
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) return {&shown, path};
    return {&shown[path.substr(0, slash)], path.substr(slash + 1)};
}

// Both trees compared go through the same printer, so its layout decides and not the line breaks
// and indentation of the files they came from.
std::string printed(const TiXmlNode& node) {
    TiXmlPrinter printer;
    node.Accept(&printer);
    return printer.Str();
}

// Gives each test a scratch directory with its own registry path and runner. SetUp only names the
// registry file and does not create it, so a test begins with the defaults until its first import.
// Files a test makes belong below `directory`, which keeps tests independent of each other and the
// example documents unchanged.
class CommandEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        registry = directory / "registry.txt";
        runner = std::make_unique<cli_test::command_runner>(directory / "sandbox");
    }
    void TearDown() override { runner.reset(); }

    // The command on `registry_file` (this test's own unless named).
    command_result cli(std::vector<std::string> arguments) {
        return cli_on(registry, std::move(arguments));
    }
    command_result cli_on(const fs::path& registry_file, std::vector<std::string> arguments) {
        // The global option goes in front of the command word. Callers therefore write their list
        // from the command word on, and may still insert options at a position counted from it
        // before calling.
        arguments.insert(arguments.begin(), {"--registry", registry_file.string()});
        return runner->run(arguments);
    }
    std::string show(const fs::path& registry_file) {
        // The checks here do not stop the test, so the text is returned even when one fails and
        // the caller's comparison shows it. Whether the file exists is asked after the command has
        // run: if show itself created the file, the message about a missing one would no longer be
        // expected and the check would fail.
        const command_result shown = cli_on(registry_file, {"show"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        // Only a registry file not there yet is said, as the defaults shown are no stored ones.
        EXPECT_EQ(shown.err, fs::exists(registry_file)
                                 ? ""
                                 : "cloudscan-config: no registry file at " +
                                       registry_file.string() + " yet: these are the defaults\n");
        return shown.out;
    }
    // An export writes into the document it is given, so tests pass a copy and keep the example to
    // compare with. An existing file of that name is replaced.
    fs::path copy_of(const fs::path& source, const std::string& name) {
        const fs::path copy = directory / name;
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    test_support::scratch_directory scratch;
    // Initialised from `scratch`, which therefore has to stay declared before it.
    const fs::path directory = scratch.path();
    fs::path registry;
    std::unique_ptr<cli_test::command_runner> runner;
};

TEST_F(CommandEndToEnd, ImportShowExportGiveTheNormalisedSettings) {
    const command_result imported = cli({"import", complete_example.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find(" settings changed:\n"), std::string::npos) << imported.out;
    // From the default: a fresh registry reads as the product's defaults.
    EXPECT_NE(imported.out.find("  response_timeout: 30 -> 120\n"), std::string::npos)
        << imported.out;
    // The report doubles each backslash and the C++ literal doubles it again, so four here stand
    // for one in the folder's name.
    EXPECT_NE(imported.out.find("    + \"E:\\\\Prüfberichte\\\\\"\n"), std::string::npos);
    EXPECT_EQ(show(registry), complete_example_settings);

    // Exporting into a copy leaves the template itself as the original that the remaining tree is
    // compared with further down.
    const fs::path exported = copy_of(template_example, "exported.xml");
    const command_result export_run = cli({"export", exported.string()});
    ASSERT_EQ(export_run.status, 0) << export_run.err;
    EXPECT_EQ(export_run.out, "");

    // The section is the root's last child; the rest of the template is as it was.
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(exported.string().c_str())) << document.ErrorDesc();
    TiXmlElement* root = document.RootElement();
    // These checks end the test on failure, since the lines after them dereference the pointers.
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->LastChild(), nullptr);
    ASSERT_EQ(std::string(root->LastChild()->Value()), "cloudscan");
    // RemoveChild also deletes the node, so no pointer to the section may be kept. With the
    // section gone, what is left must print exactly like the template's root, which shows that the
    // export added its section and altered nothing else.
    root->RemoveChild(root->LastChild());
    TiXmlDocument original;
    ASSERT_TRUE(original.LoadFile(template_example.string().c_str()));
    EXPECT_EQ(printed(*root), printed(*original.RootElement()));

    // Imported into a fresh registry of its own, the exported section gives the same settings
    // but for notification_type, which is never exported (the fresh registry's value stays). The
    // folder stored without its "\" went out in quotes and comes back as it was.
    const fs::path second_registry = directory / "second-registry.txt";
    // Taken before the import, while the second registry file does not exist, so these blocks hold
    // the defaults. The one for notification_type is needed below as the value that the import
    // must leave in place.
    const std::map<std::string, std::string> fresh = settings_blocks(show(second_registry));
    const command_result reimported = cli_on(second_registry, {"import", exported.string()});
    ASSERT_EQ(reimported.status, 0) << reimported.err;
    std::string expected = complete_example_settings;
    // Replaces the first match only. The check inside returns from the lambda and not from the
    // test; its purpose is to report a changed expectation text, where replacing at npos would
    // throw. The replacement brings its own newline, as the blocks from `settings_blocks` end in
    // one.
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        ASSERT_NE(expected.find(from), std::string::npos) << from;
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("notification_type: 1\n", fresh.at("notification_type"));
    EXPECT_EQ(show(second_registry), expected);
}

TEST_F(CommandEndToEnd, ASecondImportOfTheSameFileChangesNothing) {
    ASSERT_EQ(cli({"import", complete_example.string()}).status, 0);
    // The file's bytes are compared as well as the report, because an import could rewrite the
    // file with equal settings and still truthfully say that nothing changed.
    const std::string after_first = read_file(registry);
    const command_result second = cli({"import", complete_example.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "Nothing changed.\n");
    EXPECT_EQ(read_file(registry), after_first);
    EXPECT_EQ(show(registry), complete_example_settings);
}

TEST_F(CommandEndToEnd, ShowJsonCarriesTheSameSettings) {
    ASSERT_EQ(cli({"import", complete_example.string()}).status, 0);
    const command_result shown = cli({"show", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Every setting of the text form, with the word of a coded value beside its number.
    const json_value settings = parse_json(shown.out);
    // Goes from the expected text to the JSON, so a setting missing from the JSON fails the test
    // under its path, which the trace names.
    for (const auto& [path, block] : settings_blocks(complete_example_settings)) {
        SCOPED_TRACE(path);
        const auto [parent, name] = setting_in(settings, path);
        const json_value& value = (*parent)[name];
        // What stands between the path's ": " and the end of the first line. For "detect_level: 3"
        // the path has 12 characters and the newline is at 15, so one character from position 14
        // is taken, the "3". For a list it is the count, such as "4 items".
        const std::string headline =
            block.substr(path.size() + 2, block.find('\n') - path.size() - 2);
        if (value.type == json_value::kind::number) {
            const std::string word = name + "_word";
            // With type = 1 and type_word = "cloud" the JSON gives "1 (cloud)", the same as the
            // text form's line.
            EXPECT_EQ(
                parent->has(word) ? value.text + " (" + (*parent)[word].text + ")" : value.text,
                headline);
        } else {
            // The text form counts in words, so the JSON's item count is turned into the same
            // phrase: nothing is "none", one trusted source "1 entry", four extensions "4 items".
            // The first element tells entries from items, which is enough because a list holds one
            // sort of element. The empty case is tested first, before there is an element to look
            // at.
            const std::size_t count = value.items.size();
            const bool entries = count > 0 && value.items[0].type == json_value::kind::object;
            EXPECT_EQ(headline, count == 0 ? "none"
                                           : std::to_string(count) +
                                                 (entries ? (count == 1 ? " entry" : " entries")
                                                          : (count == 1 ? " item" : " items")));
        }
    }
    for (const char* coded : {"type", "remediation/action", "remediation/on_error"}) {
        const auto [parent, name] = setting_in(settings, coded);
        EXPECT_TRUE(parent->has(name + "_word")) << coded;
    }
    for (const char* part :
         {"\n  \"enabled\": 1,\n", "\n  \"type\": 1,\n", "\n    \"web_downloads\": 2,\n",
          "\"custom_extensions\": [\n      \"ps1\",\n      \"js\",\n      \"vbs\",\n      \"hta\"\n"
          "    ]",
          "{\"display_name\": \"Orvane Build Tools\", "
          "\"common_name\": \"Halvex Build & Release <CA 2>\"}",
          "\"\\\\\\\\fileserver\\\\shared\\\\\"", "\"E:\\\\Prüfberichte\\\\\""}) {
        EXPECT_NE(shown.out.find(part), std::string::npos) << part << "\nin\n" << shown.out;
    }
}

TEST_F(CommandEndToEnd, DryRunReportsTheChangesAndLeavesTheRegistryFileByteForByte) {
    ASSERT_EQ(cli({"import", legacy_example.string()}).status, 0);
    const std::string before = read_file(registry);
    ASSERT_FALSE(before.empty());
    // Copied before the dry run, so the real import later starts from the same settings the dry
    // run saw, whatever the dry run may do to its own file.
    const fs::path twin = copy_of(registry, "twin-registry.txt");

    const command_result dry = cli({"import", "--dry-run", complete_example.string()});
    ASSERT_EQ(dry.status, 3) << dry.err;
    EXPECT_NE(dry.out.find(" would change (dry run: the registry file " + registry.string() +
                           " is left as it was):\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(read_file(registry), before);
    // The runner sets TMPDIR to this directory for its children, so a working copy that the
    // command makes there and forgets would be found here.
    EXPECT_TRUE(fs::is_empty(runner->temporary())) << "the dry run's copy was left behind";

    // The real import on an equal file reports the same changes.
    const command_result real = cli_on(twin, {"import", complete_example.string()});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_NE(real.out.find(" changed:\n"), std::string::npos) << real.out;
    // The first lines differ by design, "would change" against "changed", so they are cut off and
    // the settings below are compared.
    EXPECT_EQ(report_body(dry.out), report_body(real.out));
    EXPECT_EQ(show(twin), complete_example_settings);
}

TEST_F(CommandEndToEnd, DryRunOnARegistryFileNotWrittenYetLeavesNoFile) {
    // There is no file to read from here, so the dry run has to compare with the defaults and must
    // not create the file in doing so.
    const command_result dry = cli({"import", "--dry-run", complete_example.string()});
    ASSERT_EQ(dry.status, 3) << dry.err;
    EXPECT_NE(dry.out.find(" would change "), std::string::npos) << dry.out;
    EXPECT_FALSE(fs::exists(registry));
}

// Without --registry the command and the stand-in agree on the default file.
TEST_F(CommandEndToEnd, DryRunProtectsTheDefaultRegistryFile) {
    // The calls go to the runner directly, as `cli` would add --registry. The runner also drops an
    // inherited CLOUDSCAN_REGISTRY and sets XDG_STATE_HOME, so the default path falls inside the
    // sandbox and the user's own file is not touched.
    const fs::path default_file = runner->state_home() / "cloudscan-config" / "registry.txt";
    const command_result imported = runner->run({"import", legacy_example.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_TRUE(fs::exists(default_file));
    const std::string before = read_file(default_file);

    const command_result dry = runner->run({"import", "--dry-run", complete_example.string()});
    ASSERT_EQ(dry.status, 3) << dry.err;
    EXPECT_NE(dry.out.find(" would change "), std::string::npos) << dry.out;
    EXPECT_EQ(read_file(default_file), before);
}

// A dry run's status tells in sync (0) from would change (3) and from failure (1), in text and
// in JSON alike, and never touches the registry file.
TEST_F(CommandEndToEnd, DryRunStatusTellsInSyncFromWouldChangeFromFailure) {
    // Importing the legacy example first is what makes it the "in sync" document below and the
    // complete example the one that would change something.
    ASSERT_EQ(cli({"import", legacy_example.string()}).status, 0);
    const std::string before = read_file(registry);
    write_file(directory / "malformed.xml",
               "<orvane_configuration><cloudscan></orvane_configuration>");
    // `first_line` is compared for the text form of runs that succeed; the failing rows leave it
    // empty, as their text form must print nothing on standard output at all.
    struct dry_run_case {
        const char* title;
        fs::path document;
        int status;
        std::string first_line;  // of the text report
        bool warns = false;      // the text form's standard error has check's warnings
    };
    const dry_run_case cases[] = {
        {"in sync", legacy_example, 0,
         "Nothing would change (dry run: the registry file " + registry.string() +
             " is left as it was)."},
        {"would change", complete_example, 3,
         "16 settings would change (dry run: the registry file " + registry.string() +
             " is left as it was):",
         true},
        {"a missing file", directory / "missing.xml", 1, ""},
        {"a malformed file", directory / "malformed.xml", 1, ""},
    };
    for (const dry_run_case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (json ? ", JSON" : ", text"));
            std::vector<std::string> arguments = {"import", "--dry-run", c.document.string()};
            // Goes in after the command word, giving import --json --dry-run FILE. `cli` then puts
            // --registry in front of it all.
            if (json) arguments.insert(arguments.begin() + 1, "--json");
            const command_result result = cli(arguments);
            EXPECT_EQ(result.status, c.status) << result.err;
            if (c.status == 1) {
                // JSON asked for gets the error as JSON; text gets nothing on standard output.
                if (json)
                    EXPECT_EQ(parse_json(result.out)["error"]["status"].text, "1") << result.out;
                else
                    EXPECT_EQ(result.out, "");
                // The message is expected on standard error in both forms, so a script that asked
                // for JSON can still show a reader the cause.
                EXPECT_NE(result.err.find("cloudscan-config: import of " + c.document.string() +
                                          " failed: "),
                          std::string::npos)
                    << result.err;
            } else if (json) {
                // The JSON form keeps standard error empty even for the document with warnings;
                // they belong to the report's findings.
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(parse_json(result.out)["changed"].boolean, c.status == 3);
            } else {
                const std::string names_check =
                    "; 'cloudscan-config check " + c.document.string() + "' lists them";
                // Compares presence with the expectation, so a hint that appears for a document
                // without warnings fails just as a missing one does.
                EXPECT_EQ(result.err.find(names_check) != std::string::npos, c.warns) << result.err;
                EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.first_line);
            }
            // Checked after each run and not once at the end, so the trace names the run that
            // changed the file.
            EXPECT_EQ(read_file(registry), before);
        }
    }
}

// The JSON report parses and carries the changes of the text report, item for item; the real
// import reports the same changes as its dry run, and what it calls new is what is then stored.
TEST_F(CommandEndToEnd, ImportJsonCarriesTheChangesOfTheTextReport) {
    const fs::path other = directory / "other.xml";
    write_file(other, other_document);
    // The first document of a pair sets up the stored settings and the second is the import under
    // test. The second pair replaces every value of the complete example, so each setting the
    // command knows appears as a change in it.
    const std::pair<fs::path, fs::path> imports[] = {{legacy_example, complete_example},
                                                     {complete_example, other}};
    for (std::size_t i = 0; i < std::size(imports); ++i) {
        const auto& [first, second] = imports[i];
        SCOPED_TRACE(first.filename().string() + " then " + second.filename().string());
        // Each pair starts on a registry file of its own, so what the first pair stored does not
        // influence the second.
        const fs::path registry_file = directory / ("registry-" + std::to_string(i) + ".txt");
        ASSERT_EQ(cli_on(registry_file, {"import", first.string()}).status, 0);

        // Both dry runs and the check below come before the real import. They have to see the same
        // stored settings, or the reports could not be expected to agree.
        const command_result text = cli_on(registry_file, {"import", "--dry-run", second.string()});
        ASSERT_EQ(text.status, 3) << text.err;
        const command_result dry =
            cli_on(registry_file, {"import", "--dry-run", "--json", second.string()});
        ASSERT_EQ(dry.status, 3) << dry.err;
        EXPECT_EQ(dry.err, "");
        const json_value report = parse_json(dry.out);
        EXPECT_EQ(report["file"].text, second.string());
        EXPECT_TRUE(report["dry_run"].boolean);
        EXPECT_EQ(report["registry_file"].text, registry_file.string());
        EXPECT_TRUE(report["changed"].boolean);
        // The findings are check's, against the same settings.
        const command_result checked = cli_on(registry_file, {"check", "--json", second.string()});
        // Without this, two empty lists would satisfy the comparison that follows and show
        // nothing.
        EXPECT_NE(compact(report["findings"]), "[]");
        EXPECT_EQ(compact(report["findings"]), compact(parse_json(checked.out)["findings"]));

        const std::map<std::string, std::vector<std::string>> blocks = report_blocks(text.out);
        const std::vector<json_value>& changes = report["changes"].items;
        // The loop goes through the JSON changes, so a setting found only in the text report would
        // escape it; the equal counts catch that.
        EXPECT_EQ(changes.size(), blocks.size());
        for (const json_value& change : changes) {
            const std::string path = change["setting"].text;
            SCOPED_TRACE(path);
            ASSERT_EQ(blocks.count(path), 1u);
            const std::vector<std::string>& block = blocks.at(path);
            // A number takes exactly one line, so the whole block is compared. From the legacy
            // example to the complete one, for instance, "  response_timeout: 45 -> 120".
            if (change["new"].type == json_value::kind::number) {
                EXPECT_EQ(block,
                          std::vector<std::string>{"  " + path + ": " + number_text(change, "old") +
                                                   " -> " + number_text(change, "new")});
                continue;
            }
            // The first line of a list's block is the setting itself and is left out. The rest
            // must list the removed items before the added ones, each group in the order of the
            // JSON, because the vectors are compared in order.
            std::vector<std::string> lines(block.begin() + 1, block.end());
            std::vector<std::string> expected;
            for (const json_value& item : change["removed"].items)
                expected.push_back("    - " + item_text(item));
            for (const json_value& item : change["added"].items)
                expected.push_back("    + " + item_text(item));
            EXPECT_EQ(lines, expected);
        }

        // Runs last on this registry file, since it changes what the runs above compared with.
        const command_result applied = cli_on(registry_file, {"import", "--json", second.string()});
        ASSERT_EQ(applied.status, 0) << applied.err;
        const json_value applied_report = parse_json(applied.out);
        EXPECT_FALSE(applied_report["dry_run"].boolean);
        EXPECT_EQ(compact(applied_report["changes"]), compact(report["changes"]));

        const json_value stored = parse_json(cli_on(registry_file, {"show", "--json"}).out);
        // Looks each new value up in the settings stored by now. This ties the report to the
        // registry itself: a report that is consistent with its dry run but names a value that was
        // not stored fails here.
        for (const json_value& change : changes) {
            const auto [parent, name] = setting_in(stored, change["setting"].text);
            EXPECT_EQ(compact((*parent)[name]), compact(change["new"])) << name;
            // Only settings with a word carry this member, so it is asked for before it is
            // compared.
            if (change.has("new_word")) {
                EXPECT_EQ(compact((*parent)[name + "_word"]), compact(change["new_word"])) << name;
            }
        }
    }
}

TEST_F(CommandEndToEnd, HelpAndVersion) {
    const command_result help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(starts_with(help.out, "Usage: cloudscan-config ")) << help.out;
    // Where the settings live and what each exit status means.
    for (const char* part : {"$CLOUDSCAN_REGISTRY", "~/.local/state/cloudscan-config/registry.txt",
                             "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // A command's help, by either spelling, with what its options do; an unknown one is a
    // usage error.
    const command_result import_help = cli({"help", "import"});
    EXPECT_EQ(import_help.status, 0);
    EXPECT_TRUE(
        starts_with(import_help.out,
                    "Usage: cloudscan-config [OPTIONS] import [--dry-run] [--json] [--strict]\n"
                    "                                  [--quiet] FILE\n"))
        << import_help.out;
    EXPECT_NE(import_help.out.find("\n  --dry-run  "), std::string::npos) << import_help.out;
    EXPECT_NE(import_help.out.find("\n  3  "), std::string::npos) << import_help.out;
    EXPECT_EQ(cli({"import", "--help"}).out, import_help.out);
    EXPECT_EQ(cli({"help"}).out, help.out);
    // A mistake in the usage gives status 2, unlike a failed import, which gives 1. The text is
    // compared whole, so the order of the two lines counts too.
    const command_result unknown = cli({"help", "frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "cloudscan-config: try 'cloudscan-config --help'\n"
              "cloudscan-config: unknown command frobnicate\n");

    // The version, and the module a command would load, found but not loaded: a file that is no
    // module is named all the same, and a command without one says so.
    const std::string version_line = std::string("cloudscan-config ") + CLOUDSCAN_VERSION + "\n";
    const fs::path not_a_module = directory / "not-a-module.so";
    write_file(not_a_module, "plain text\n");
    // A copy of the command in a directory with no module next to it. It has to be a real copy, as
    // a link could lead back to the built one and its module.
    const fs::path lone = directory / "bin" / "cloudscan-config";
    fs::create_directories(lone.parent_path());
    fs::copy_file(CLOUDSCAN_CLI_COMMAND, lone);
    // The commands run while this array is filled, so the files above must exist by then. The last
    // row needs a runner of its own because it starts a different program.
    const std::pair<command_result, std::string> versions[] = {
        {cli({"--version"}),
         "module: " + (fs::path(CLOUDSCAN_BINARY_DIR) / "lib/libcloudscan_config.so").string() +
             "\n"},
        {cli({"--module", not_a_module.string(), "--version"}),
         "module: " + not_a_module.string() + "\n"},
        {cli_test::command_runner(directory / "lone", lone).run({"--version"}),
         "module: none found: cannot find the module libcloudscan_config.so beside the command"},
    };
    for (const auto& [version, module_line] : versions) {
        EXPECT_EQ(version.status, 0) << version.err;
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // version line must come first and the module right after it; what follows is left open,
        // which the last row needs, as its text stops inside a line.
        EXPECT_EQ(version.out.rfind(version_line + module_line, 0), 0u) << version.out;
    }
}

TEST_F(CommandEndToEnd, TheLegacyPlacementCountsOnlyInOlderDocuments) {
    // The settings before any import, kept to show at the end that the ignored document left them
    // as they were.
    const std::string fresh = show(registry);

    const command_result legacy = cli({"import", legacy_example.string()});
    ASSERT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_NE(legacy.out.find(" changed:\n"), std::string::npos) << legacy.out;
    const std::map<std::string, std::string> shown = settings_blocks(show(registry));
    // A selection and not the full output: settings that are not listed are not checked. `at`
    // throws when one of the listed is absent, which fails the test.
    const std::map<std::string, std::string> expected = {
        {"enabled", "enabled: 0\n"},
        {"type", "type: 0 (appliance)\n"},
        {"detect_level", "detect_level: 2\n"},
        {"response_timeout", "response_timeout: 45\n"},
        {"when/web_downloads", "when/web_downloads: 1\n"},
        {"remediation/action", "remediation/action: 1 (alert)\n"},
        {"remediation/on_error", "remediation/on_error: 1 (block)\n"},
        {"submit_by_extensions/custom_extensions",
         "submit_by_extensions/custom_extensions: 2 items\n  \"exe\"\n  \"dll\"\n"},
        {"exceptions/trusted_sources",
         "exceptions/trusted_sources: 1 entry\n"
         "  \"Halvex Legacy Agent\", common name \"Halvex Code Signing 2019\"\n"},
        {"exceptions/folders",
         "exceptions/folders: 1 item\n  \"C:\\\\Orvane\\\\Quarantine\\\\\"\n"},
        {"exceptions/files", "exceptions/files: 1 item\n  \"C:\\\\Orvane\\\\ovagent.exe\"\n"},
    };
    for (const auto& [path, block] : expected) EXPECT_EQ(shown.at(path), block);

    // The same document claiming 6.0.0: its section stands where 6.0.0 does not look.
    std::string current = read_file(legacy_example);
    // Only the version text is exchanged, so the two documents differ in nothing else and the
    // different outcome can come from the version alone. The check before the replacement guards
    // against an example that no longer contains it.
    const std::string old_version = "<version>5.4.0</version>";
    ASSERT_NE(current.find(old_version), std::string::npos);
    current.replace(current.find(old_version), old_version.size(), "<version>6.0.0</version>");
    write_file(directory / "legacy-placement-6.0.0.xml", current);
    // A second registry file is needed, because the first now holds the legacy settings and would
    // not show whether this import fell back to the defaults.
    const fs::path other_registry = directory / "other-registry.txt";
    const command_result ignored =
        cli_on(other_registry, {"import", (directory / "legacy-placement-6.0.0.xml").string()});
    ASSERT_EQ(ignored.status, 0) << ignored.err;
    EXPECT_EQ(ignored.out, "Nothing changed.\n");
    EXPECT_EQ(show(other_registry), fresh);
}

TEST_F(CommandEndToEnd, RunPicksTheExportForExactlyExportInstall) {
    const fs::path target = copy_of(template_example, "target.xml");
    // The word is arbitrary: whatever is not exactly export-install imports. This also stores the
    // settings that the export below writes into the target.
    const command_result imported = cli({"run", "anything", complete_example.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find(" changed:\n"), std::string::npos) << imported.out;

    const command_result exported = cli({"run", "export-install", target.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_NE(read_file(target).find("<cloudscan>"), std::string::npos);

    // Any other spelling imports: the template has no section, so nothing changes, the file
    // included. A word within two edits of the export's, case and blanks aside, is warned about.
    const fs::path untouched = copy_of(template_example, "untouched.xml");
    struct spelling {
        const char* word;
        bool warned;
        const char* shown = nullptr;  // as the warning quotes it, when not the word itself
    };
    // The limit shows in the last long words: "export-installer" adds two letters and is warned
    // about, "export-installers" adds three and is not. Case, a trailing blank and a leading tab
    // cost no edits, while "export" and the empty word are too far off. The tab also shows that
    // the warning escapes control characters, here as \x09.
    const spelling words[] = {
        {"Export-Install", true},
        {"export-install ", true},
        {"\tEXPORT-INSTALL", true, "\\x09EXPORT-INSTALL"},
        {"export", false},
        {"export-installer", true},
        {"export-installers", false},
        {"", false},
    };
    // What the template's import ignores follows the word's warning, as import prints it.
    const std::string ignored = cli({"import", "--dry-run", untouched.string()}).err;
    EXPECT_NE(ignored.find("[no-section]\n"), std::string::npos) << ignored;
    for (const auto& [word, warned, shown] : words) {
        SCOPED_TRACE(word);
        const command_result result = cli({"run", word, untouched.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Nothing changed.\n");
        // A word wrongly taken as the export would have written a section into this file, so its
        // bytes are compared with the template's.
        EXPECT_EQ(read_file(untouched), read_file(template_example));
        const std::string warning = std::string("cloudscan-config: warning: the operation \"") +
                                    (shown != nullptr ? shown : word) +
                                    "\" is not exactly \"export-install\", so the module imports " +
                                    untouched.string() + "\n";
        // An exact match, so for the words without a warning nothing but the import's own output
        // may appear.
        EXPECT_EQ(result.err, (warned ? warning : "") + ignored);
    }
}

TEST_F(CommandEndToEnd, FileNamesTravelAsUtf8ToTheModule) {
    // The name mixes characters of two bytes (ó, ü) and three bytes (✓) in UTF-8 with blanks, so a
    // conversion that loses or splits bytes would not find the file.
    const fs::path source = copy_of(complete_example, "configuración ü ✓.xml");
    const command_result imported = cli({"import", source.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(show(registry), complete_example_settings);

    const fs::path target = copy_of(template_example, "plantilla ü ✓.xml");
    const command_result exported = cli({"export", target.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The folder's name is looked for in UTF-8 too, and in CDATA, so this covers the file's
    // contents besides its name.
    EXPECT_NE(read_file(target).find("<![CDATA[E:\\Prüfberichte\\]]>"), std::string::npos);
}

// Two imports at once: the stand-in's lock lets one commit after the other, so every setting
// ends up as one of the two documents gives it, and the rest of the file survives.
TEST_F(CommandEndToEnd, ConcurrentImportsLeaveAWholeRegistryFile) {
    const fs::path other = directory / "other.xml";
    write_file(other, other_document);
    // Each document is imported alone into a file of its own first. The blocks of these two files
    // are the only two states a setting may have after the concurrent imports.
    const fs::path registry_a = directory / "a.txt";
    const fs::path registry_b = directory / "b.txt";
    ASSERT_EQ(cli_on(registry_a, {"import", complete_example.string()}).status, 0);
    ASSERT_EQ(cli_on(registry_b, {"import", other.string()}).status, 0);
    const std::map<std::string, std::string> blocks_a = settings_blocks(show(registry_a));
    const std::map<std::string, std::string> blocks_b = settings_blocks(show(registry_b));
    ASSERT_EQ(blocks_a.size(), 19u);
    // Every setting has to differ between the documents. If one were equal in both, finding it
    // later would not tell whether an import had stored it.
    for (const auto& [path, block] : blocks_a) EXPECT_NE(block, blocks_b.at(path)) << path;

    // A value of another key that neither import touches.
    const char16_t* const other_key = u"software\\Halvex\\Orvane\\OV_FIREWALL";
    // The registry calls below run in the test process itself, which takes the file from this
    // variable. The children are not affected: their environment was fixed when the runner was
    // made, without this variable, and they are given --registry.
    ASSERT_EQ(setenv("CLOUDSCAN_REGISTRY", registry.c_str(), 1), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(platform::local_machine_key(), other_key, 0, nullptr, 0,
                              platform::key_write, nullptr, &key, nullptr),
              platform::status::success);
    const uint32_t kept = 0x5eed;
    ASSERT_EQ(RegSetValueExW(key, u"kept", 0, platform::reg_dword,
                             reinterpret_cast<const uint8_t*>(&kept), sizeof kept),
              platform::status::success);
    // The handle is closed before the first child starts, so the test holds no open key while the
    // imports write to the file.
    RegCloseKey(key);

    // Several rounds on the same file, since one may happen to run without overlap. Alternating
    // which document starts first lets either of them be the one that commits last.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::string> import_a = {"--registry", registry.string(), "import",
                                                   complete_example.string()};
        const std::vector<std::string> import_b = {"--registry", registry.string(), "import",
                                                   other.string()};
        // `start` returns without waiting for the child, so both imports are running before the
        // first `wait`. Using `cli` here would run them one after the other.
        const pid_t first = runner->start(round % 2 == 0 ? import_a : import_b);
        const pid_t second = runner->start(round % 2 == 0 ? import_b : import_a);
        const command_result first_result = runner->wait(first);
        const command_result second_result = runner->wait(second);
        EXPECT_EQ(first_result.status, 0) << first_result.err;
        EXPECT_EQ(second_result.status, 0) << second_result.err;

        const std::map<std::string, std::string> blocks = settings_blocks(show(registry));
        ASSERT_EQ(blocks.size(), blocks_a.size());
        for (const auto& [path, block] : blocks) {
            // Decided for each setting on its own, with a list taken as a whole: a list with items
            // of both documents matches neither block and fails.
            EXPECT_TRUE(block == blocks_a.at(path) || block == blocks_b.at(path))
                << path << " holds\n"
                << block;
        }

        // Opened and read again after each round, so a loss is reported in the round where it
        // happened.
        HKEY firewall = nullptr;
        ASSERT_EQ(RegOpenKeyExW(platform::local_machine_key(), other_key, 0, platform::key_read,
                                &firewall),
                  platform::status::success);
        uint32_t value = 0;
        // On input the size of the buffer, on output that of the value, so it is set afresh for
        // each query.
        uint32_t size = sizeof value;
        uint32_t type = 0;
        EXPECT_EQ(RegQueryValueExW(firewall, u"kept", nullptr, &type,
                                   reinterpret_cast<uint8_t*>(&value), &size),
                  platform::status::success);
        EXPECT_EQ(value, kept);
        RegCloseKey(firewall);
    }
}

// The installed prefix, moved elsewhere, still finds its module and libraries by itself.
TEST_F(CommandEndToEnd, AnInstalledPrefixWorksWhereverItIsMoved) {
    const fs::path prefix = directory / "prefix";
    // The paths are quoted for the shell because they may contain blanks. Both output streams go
    // to a log, which is shown only when the installation fails.
    const std::string install = std::string("\"") + CLOUDSCAN_CMAKE_COMMAND + "\" --install \"" +
                                CLOUDSCAN_BINARY_DIR + "\" --prefix \"" + prefix.string() +
                                "\" > \"" + (directory / "install.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << read_file(directory / "install.log");
    for (const char* file :
         {"bin/cloudscan-config", "lib/libcloudscan_config.so", "lib/libkorvel.so",
          "lib/libregistry.so", "share/man/man1/cloudscan-config.1",
          "share/bash-completion/completions/cloudscan-config",
          "share/cloudscan-config/schema/cloudscan.xsd", "share/doc/cloudscan-config/elements.md",
          "share/doc/cloudscan-config/examples/template.xml"}) {
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    }
    const fs::path moved = directory / "moved";
    // A rename and not a copy: the first prefix is gone afterwards, so a path to it that was fixed
    // at installation leads nowhere and the runs below would fail.
    fs::rename(prefix, moved);

    // The runner removes LD_LIBRARY_PATH from the environment, so the moved command has to find
    // its module and libraries from its own location and cannot borrow those of the build.
    cli_test::command_runner installed(directory / "installed-sandbox",
                                       moved / "bin" / "cloudscan-config");
    const command_result imported =
        installed.run({"--registry", registry.string(), "import", complete_example.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const command_result shown = installed.run({"--registry", registry.string(), "show"});
    EXPECT_EQ(shown.out, complete_example_settings);
}

}  // namespace

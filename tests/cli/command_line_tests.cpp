// The command's argument parsing: what each accepted line means and why a bad one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/command_line.h"

namespace {

using action = cli::command_line::action;

struct accepted_case {
    std::vector<std::string> arguments;
    action what;
    std::string file;
    std::string operation;
    std::string registry;  // empty: not given
    std::string module;
    bool json;
    bool dry_run;
    std::string help_topic = "";
    bool strict = false;
    bool quiet = false;
};

TEST(CommandLine, AcceptedLines) {
    const accepted_case cases[] = {
        {{"export", "a.xml"}, action::export_file, "a.xml", "", "", "", false, false},
        {{"import", "a.xml"}, action::import_file, "a.xml", "", "", "", false, false},
        {{"import", "--dry-run", "a.xml"}, action::import_file, "a.xml", "", "", "", false, true},
        {{"--dry-run", "import", "a.xml"}, action::import_file, "a.xml", "", "", "", false, true},
        {{"run", "export-install", "a.xml"},
         action::run_operation,
         "a.xml",
         "export-install",
         "",
         "",
         false,
         false},
        {{"run", "", "a.xml"}, action::run_operation, "a.xml", "", "", "", false, false},
        {{"show"}, action::show, "", "", "", "", false, false},
        {{"show", "--json"}, action::show, "", "", "", "", true, false},
        {{"import", "--dry-run", "--json", "a.xml"},
         action::import_file,
         "a.xml",
         "",
         "",
         "",
         true,
         true},
        {{"--registry", "r.txt", "--module", "m.so", "show"},
         action::show,
         "",
         "",
         "r.txt",
         "m.so",
         false,
         false},
        {{"--registry=r.txt", "--module=m.so", "export", "a.xml"},
         action::export_file,
         "a.xml",
         "",
         "r.txt",
         "m.so",
         false,
         false},
        {{"export", "a.xml", "--registry", "r.txt"},
         action::export_file,
         "a.xml",
         "",
         "r.txt",
         "",
         false,
         false},
        // After "--" a name that begins with a dash is a file.
        {{"import", "--", "--dry-run"}, action::import_file, "--dry-run", "", "", "", false, false},
        {{"import", "-"}, action::import_file, "-", "", "", "", false, false},
        {{"diff", "--json", "-"}, action::diff, "-", "", "", "", true, false},
        {{"import", "--strict", "--dry-run", "--json", "a.xml"},
         action::import_file,
         "a.xml",
         "",
         "",
         "",
         true,
         true,
         "",
         true},
        {{"--quiet", "run", "import", "a.xml", "--strict"},
         action::run_operation,
         "a.xml",
         "import",
         "",
         "",
         false,
         false,
         "",
         true,
         true},
        // --help and --version answer whatever else the line holds; after a command, --help
        // asks for that command's help, as help COMMAND does.
        {{"--help"}, action::help, "", "", "", "", false, false},
        {{"help"}, action::help, "", "", "", "", false, false},
        {{"help", "run"}, action::help, "", "", "", "", false, false, "run"},
        {{"export", "-h"}, action::help, "", "", "", "", false, false, "export"},
        {{"import", "--dry-run", "a.xml", "--help"},
         action::help,
         "",
         "",
         "",
         "",
         false,
         true,
         "import"},
        {{"frobnicate", "--bogus", "--help"}, action::help, "", "", "", "", false, false},
        {{"--version"}, action::version, "", "", "", "", false, false},
        {{"import", "--version"}, action::version, "", "", "", "", false, false},
    };
    for (const accepted_case& c : cases) {
        std::string joined;
        for (const std::string& a : c.arguments) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        std::string error;
        const std::optional<cli::command_line> line = cli::parse_command_line(c.arguments, error);
        ASSERT_TRUE(line.has_value()) << error;
        EXPECT_EQ(line->what, c.what);
        EXPECT_EQ(line->file, c.file);
        EXPECT_EQ(line->operation, c.operation);
        EXPECT_EQ(line->registry.value_or(""), c.registry);
        EXPECT_EQ(line->module.value_or(""), c.module);
        EXPECT_EQ(line->json, c.json);
        EXPECT_EQ(line->dry_run, c.dry_run);
        EXPECT_EQ(line->help_topic, c.help_topic);
        EXPECT_EQ(line->strict, c.strict);
        EXPECT_EQ(line->quiet, c.quiet);
    }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no command given"},
        {{"--registry", "r.txt"}, "no command given"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"imprt", "a.xml"}, "unknown command imprt (did you mean import?)"},
        {{"import", "--dryrun", "a.xml"}, "unknown option --dryrun (did you mean --dry-run?)"},
        {{"Export", "a.xml"}, "unknown command Export (did you mean export?)"},
        {{"export"}, "export needs FILE"},
        {{"export", "a.xml", "b.xml"}, "export needs FILE (too many given)"},
        {{"run", "a.xml"}, "run needs OPERATION FILE"},
        {{"show", "a.xml"}, "show takes no operands (too many given)"},
        {{"import", "--force", "a.xml"}, "unknown option --force"},
        {{"show", "--registry"}, "--registry needs a value"},
        {{"--module=", "show"}, "--module needs a value"},
        {{"export", "--json", "a.xml"}, "--json goes with import, diff, check and show only"},
        {{"help", "frobnicate"}, "unknown command frobnicate"},
        {{"help", "import", "show"}, "help takes at most COMMAND (too many given)"},
        {{"export", "--dry-run", "a.xml"}, "--dry-run goes with import only"},
        {{"diff", "--dry-run", "a.xml"}, "--dry-run goes with import only"},
        {{"run", "import", "a.xml", "--dry-run"}, "--dry-run goes with import only"},
        {{"check", "--strict", "a.xml"}, "--strict goes with import and run only"},
        {{"check", "--quiet", "a.xml"}, "--quiet goes with export, import and run only"},
        {{"import", "--quiet", "--json", "a.xml"}, "--quiet and --json do not go together"},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(expected);
        std::string error;
        EXPECT_FALSE(cli::parse_command_line(arguments, error).has_value());
        EXPECT_EQ(error, expected);
    }
}

// The module exports for exactly one word; the command warns about near misses, which import.
TEST(CommandLine, WordsThatResembleTheExportOperation) {
    const std::pair<const char*, bool> cases[] = {
        {"export-install", false},
        {"Export-Install", true},
        {"EXPORT-INSTALL", true},
        {" export-install", true},
        {"export-install\t", true},
        {"\n Export-install \r", true},
        {"export-instal", true},
        {"export install", true},
        {"export-installer", true},
        {"exportinstall", true},
        {"export", false},
        {"import", false},
        {"export-installers", false},
        {"", false},
        {"  ", false},
    };
    for (const auto& [word, resembles] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(cli::resembles_export_operation(word), resembles);
    }
}

}  // namespace

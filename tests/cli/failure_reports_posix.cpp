// What the command says when it cannot do what it was asked: the exit status, the module's log
// line and the command's own line with the cause it can see. A registry file that the stand-in
// cannot use stops the command before the module is called. Child processes, some of them run as
// the user nobody, since root may read and write anything.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::parse_json;
using cli_test::read_file;
using cli_test::write_file;

const fs::path examples = CLOUDSCAN_EXAMPLES_DIR;
const fs::path complete_example = examples / "orvane-6.0.0.xml";
const fs::path template_example = examples / "template.xml";

// A registry holding a response timeout other than korvel's default: an export that wrote the
// default instead would show.
const std::string valid_registry =
    "cloudscan-config registry 1\n"
    "[HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane\\OV_CLOUDSCAN]\n"
    "\"response_timeout\"=dword:00000078\n";

const char settings_key[] = "HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane\\OV_CLOUDSCAN";

enum class user { root, nobody };

bool can_run_as_nobody() {
    return ::geteuid() == 0 &&
           (::access("/usr/bin/setpriv", X_OK) == 0 || ::access("/bin/setpriv", X_OK) == 0);
}

// Every line of standard error is the module's (through korvel) or the command's own.
void expect_prefixed_lines(const std::string& err) {
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        EXPECT_TRUE(line.rfind("cloudscan-config: ", 0) == 0 || line.rfind("OV_CONFIGD: ", 0) == 0)
            << "a line of neither: " << line;
        start = end + 1;
    }
}

// Every path below `root`, to see that nothing was created.
std::set<fs::path> entries_below(const fs::path& root) {
    std::set<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        entries.insert(entry.path());
    }
    return entries;
}

std::string with_directory(std::string text, const fs::path& directory) {
    const std::string mark = "@DIR";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
        text.replace(at, mark.size(), directory.string());
    }
    return text;
}

class CommandFailures : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(directory, fs::perms(0755));  // nobody may look, not write
        registry = directory / "registry.txt";
        runner = std::make_unique<cli_test::command_runner>(directory / "sandbox");
    }
    void TearDown() override {
        runner.reset();
        nobody_runner.reset();
    }

    // The command as the user nobody, from an installed prefix in the test's directory: nobody
    // may run it there wherever the build tree is. The failing module goes beside the real one.
    cli_test::command_runner& as_nobody() {
        if (!nobody_runner) {
            const fs::path prefix = directory / "prefix";
            const std::string install = std::string("\"") + CLOUDSCAN_CMAKE_COMMAND +
                                        "\" --install \"" + CLOUDSCAN_BINARY_DIR +
                                        "\" --prefix \"" + prefix.string() + "\" > \"" +
                                        (directory / "install.log").string() + "\" 2>&1";
            EXPECT_EQ(std::system(install.c_str()), 0) << read_file(directory / "install.log");
            installed_failing_module =
                prefix / "lib" / fs::path(CLOUDSCAN_FAILING_MODULE).filename();
            fs::copy_file(CLOUDSCAN_FAILING_MODULE, installed_failing_module);
            nobody_runner = std::make_unique<cli_test::command_runner>(
                directory / "nobody-sandbox", prefix / "bin" / "cloudscan-config",
                std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups"});
            for (const fs::path& own : {nobody_runner->state_home(), nobody_runner->temporary()}) {
                fs::permissions(own, fs::perms::all);
            }
        }
        return *nobody_runner;
    }
    std::string failing_module(user who) {
        return who == user::nobody ? (as_nobody(), installed_failing_module.string())
                                   : std::string(CLOUDSCAN_FAILING_MODULE);
    }

    command_result cli(user who, const fs::path& registry_file,
                       std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry_file.string()});
        return (who == user::nobody ? as_nobody() : *runner).run(arguments);
    }
    fs::path copy_of(const fs::path& source, const std::string& name, fs::perms mode) {
        const fs::path copy = directory / name;
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, mode);
        return copy;
    }

    test_support::scratch_directory scratch;
    const fs::path directory = scratch.path();
    fs::path registry;
    std::unique_ptr<cli_test::command_runner> runner;
    std::unique_ptr<cli_test::command_runner> nobody_runner;
    fs::path installed_failing_module;
};

struct failure_case {
    const char* title;
    std::vector<std::string> arguments;  // "@DIR" stands for the test's directory
    int status;
    std::vector<std::string> messages;  // on standard error, "@DIR" likewise
    user who = user::root;
    bool failing_module = false;  // the module that fails every call instead of the built one
};

TEST_F(CommandFailures, FailuresGiveTheirStatusAndSayWhy) {
    // A registry file that the failed calls must leave alone, and that nobody may not write.
    ASSERT_EQ(cli(user::root, registry, {"import", complete_example.string()}).status, 0);
    fs::permissions(registry, fs::perms(0644));

    write_file(directory / "malformed.xml",
               "<orvane_configuration><cloudscan><enabled>1</cloudscan>");
    write_file(directory / "empty.xml", "");
    write_file(directory / "rootless.xml", "<?xml version=\"1.0\"?>\n<!-- no root -->\n");
    std::string deep;
    for (int level = 0; level < 501; ++level) deep = "<a>" + deep + "</a>";
    write_file(directory / "deep.xml", deep);
    // TinyXML loads this declaration but prints it as one it cannot load.
    write_file(directory / "unreloadable.xml",
               "<?xml version=\"1.0\" encoding='UT\"F-8'?>\n<r/>\n");
    write_file(directory / "not-a-module.so", "plain text\n");
    fs::create_directory(directory / "folder.xml");
    copy_of(complete_example, "complete.xml", fs::perms(0644));
    copy_of(complete_example, "unreadable.xml", fs::perms::none);
    copy_of(template_example, "read-only.xml", fs::perms(0444));
    copy_of(template_example, "roots.xml", fs::perms(0644));
    fs::create_directory(directory / "closed");
    fs::copy_file(template_example, directory / "closed" / "open.xml");
    fs::permissions(directory / "closed" / "open.xml", fs::perms(0666));
    const std::string long_name = "@DIR/" + std::string(250, 'x') + "/template.xml";
    const std::string module_option = "--module";
    const failure_case cases[] = {
        {"import of a missing file",
         {"import", "@DIR/missing.xml"},
         1,
         {"OV_CONFIGD: Failed to parse config file (@DIR/missing.xml)\n",
          "cloudscan-config: import of @DIR/missing.xml failed: no such file\n"}},
        {"export into a missing file",
         {"export", "@DIR/missing.xml"},
         1,
         {"OV_CONFIGD: Cannot load file\n",
          "cloudscan-config: export of @DIR/missing.xml failed: no such file\n"}},
        {"import of a directory",
         {"import", "@DIR/folder.xml"},
         1,
         {"Failed to parse config file", "import of @DIR/folder.xml failed: it is a directory\n"}},
        {"import of a file nobody may not read",
         {"import", "@DIR/unreadable.xml"},
         1,
         {"Failed to parse config file",
          "import of @DIR/unreadable.xml failed: it is not readable by this user\n"},
         user::nobody},
        {"import of a malformed document",
         {"import", "@DIR/malformed.xml"},
         1,
         {"Failed to parse config file (@DIR/malformed.xml)",
          "import of @DIR/malformed.xml failed: it is not well-formed XML at line 1 column 44 "
          "(Error reading end tag.)\n"}},
        {"export into a malformed document",
         {"export", "@DIR/malformed.xml"},
         1,
         {"Cannot load file",
          "export of @DIR/malformed.xml failed: it is not well-formed XML at "
          "line 1 column 44 (Error reading end tag.)\n"}},
        {"import of an empty file",
         {"import", "@DIR/empty.xml"},
         1,
         {"Failed to parse config file", "failed: it holds no XML document\n"}},
        {"import of a document nested too deeply",
         {"import", "@DIR/deep.xml"},
         1,
         {"Failed to parse config file", "failed: it nests elements more than 500 levels deep"}},
        {"export into a document without a root element",
         {"export", "@DIR/rootless.xml"},
         1,
         {"Cannot load file", "export of @DIR/rootless.xml failed: it has no root element\n"}},
        {"export through a path too long for the export",
         {"export", long_name},
         1,
         {"Cannot load file", " bytes long in the ANSI code page; the export takes at most 260\n"}},
        {"export into a read-only document",
         {"export", "@DIR/read-only.xml"},
         1,
         {"Failed to create config file (@DIR/read-only.xml)",
          "export of @DIR/read-only.xml failed: it is read-only\n"},
         user::nobody},
        {"export into another user's document",
         {"export", "@DIR/roots.xml"},
         1,
         {"Failed to create config file",
          "export of @DIR/roots.xml failed: it is not writable by this user\n"},
         user::nobody},
        {"export in a directory nobody may not write",
         {"export", "@DIR/closed/open.xml"},
         1,
         {"Failed to create config file",
          "export of @DIR/closed/open.xml failed: this user may not create files in its "
          "directory @DIR/closed, where the export writes the new document"},
         user::nobody},
        {"export of a document that would not load once printed",
         {"export", "@DIR/unreloadable.xml"},
         1,
         {"Failed to create config file",
          "failed: once printed, it would not load again, so the export leaves it as it was\n"}},
        {"import into a registry nobody may not write",
         {"import", "@DIR/complete.xml"},
         1,
         {std::string("cloudscan-config: import of @DIR/complete.xml failed: the registry key ") +
          settings_key +
          " could not be opened for writing: @DIR/registry.txt is not writable by this user\n"},
         user::nobody,
         true},
        {"a failure the command cannot explain",
         {"export", "@DIR/roots.xml"},
         1,
         {"cloudscan-config: export of @DIR/roots.xml failed: see the log line above\n"},
         user::root,
         true},
        {"run export-install on a missing file",
         {"run", "export-install", "@DIR/missing.xml"},
         1,
         {"Cannot load file", "export of @DIR/missing.xml failed: no such file\n"}},
        {"run of another word on a missing file",
         {"run", "export", "@DIR/missing.xml"},
         1,
         {"Failed to parse config file", "import of @DIR/missing.xml failed: no such file\n"}},
        {"a module file that does not exist",
         {module_option, "@DIR/absent.so", "import", complete_example.string()},
         2,
         {"cloudscan-config: cannot load the module @DIR/absent.so: "}},
        {"a file that is no module",
         {module_option, "@DIR/not-a-module.so", "export", "@DIR/malformed.xml"},
         2,
         {"cloudscan-config: cannot load the module @DIR/not-a-module.so: "}},
        {"a library without any of the exports",
         {module_option, CLOUDSCAN_KORVEL_LIBRARY, "import", complete_example.string()},
         2,
         {std::string("cloudscan-config: the module ") + CLOUDSCAN_KORVEL_LIBRARY +
          " lacks the exports ExportToXml, ImportFromXml, AdvancedOp\n"}},
        {"a module without AdvancedOp",
         {module_option, CLOUDSCAN_PARTIAL_MODULE, "import", complete_example.string()},
         2,
         {std::string("cloudscan-config: the module ") + CLOUDSCAN_PARTIAL_MODULE +
          " lacks the export AdvancedOp\n"}},
        {"no command",
         {},
         2,
         {"cloudscan-config: no command given\n",
          "cloudscan-config: try 'cloudscan-config --help'\n"}},
        {"an unknown command", {"load", "x.xml"}, 2, {"unknown command load\n", "--help"}},
        {"a missing operand", {"run", "import"}, 2, {"run needs OPERATION FILE\n"}},
        {"a file name that is not UTF-8", {"import", "@DIR/\xFF.xml"}, 2, {"is not valid UTF-8\n"}},
    };
    const std::string registry_before = read_file(registry);
    int left_out = 0;
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.who == user::nobody && !can_run_as_nobody()) {
            ++left_out;
            continue;
        }
        std::vector<std::string> arguments;
        if (c.failing_module) arguments = {module_option, failing_module(c.who)};
        for (const std::string& argument : c.arguments) {
            arguments.push_back(with_directory(argument, directory));
        }
        const std::string malformed_before = read_file(directory / "malformed.xml");
        const std::string roots_before = read_file(directory / "roots.xml");
        const command_result result = cli(c.who, registry, arguments);
        EXPECT_EQ(result.status, c.status);
        for (const std::string& message : c.messages) {
            EXPECT_NE(result.err.find(with_directory(message, directory)), std::string::npos)
                << "missing: " << with_directory(message, directory) << "\nin: " << result.err;
        }
        expect_prefixed_lines(result.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(registry), registry_before) << "a failed call wrote the registry file";
        EXPECT_EQ(read_file(directory / "malformed.xml"), malformed_before);
        EXPECT_EQ(read_file(directory / "roots.xml"), roots_before);
    }
    if (left_out > 0) GTEST_SKIP() << left_out << " cases need root and setpriv to run as nobody";
}

struct unusable_registry {
    const char* title;
    user who;
    std::function<void(const fs::path&)> make;
    std::string cause;
};

// The stand-in cannot read the file: every command stops before the module is called, saying so
// in one line, and neither the document nor the registry file changes.
TEST_F(CommandFailures, ARegistryFileTheStandInCannotUseStopsTheCommand) {
    const fs::path document = copy_of(complete_example, "site.xml", fs::perms(0666));
    const std::string document_before = read_file(document);
    const unusable_registry cases[] = {
        {"a file that cannot be parsed", user::root,
         [](const fs::path& file) { write_file(file, "not a registry\n[[[\n"); },
         "it cannot be parsed at line 1: not a registry file"},
        {"a directory", user::root, [](const fs::path& file) { fs::create_directory(file); },
         "it is a directory"},
        {"a FIFO", user::root,
         [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); },
         "it is not a regular file"},
        {"a file nobody may not read", user::nobody,
         [](const fs::path& file) {
             write_file(file, valid_registry);
             fs::permissions(file, fs::perms::none);
         },
         "it is not readable by this user"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"show"},
        {"import", document.string()},
        {"import", "--dry-run", document.string()},
        {"export", document.string()},
        {"run", "export-install", document.string()},
    };
    int left_out = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const unusable_registry& c = cases[i];
        SCOPED_TRACE(c.title);
        if (c.who == user::nobody && !can_run_as_nobody()) {
            ++left_out;
            continue;
        }
        const fs::path file = directory / ("registry-" + std::to_string(i));
        c.make(file);
        const std::string file_before = fs::is_regular_file(file) ? read_file(file) : "";
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command.front() + (command.size() > 2 ? " " + command[1] : ""));
            const command_result result = cli(c.who, file, command);
            EXPECT_EQ(result.status, 1);
            const std::string line =
                "cloudscan-config: cannot use the registry file " + file.string() + ": " + c.cause;
            EXPECT_EQ(result.err.rfind(line, 0), 0u) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(read_file(document), document_before);
            if (fs::is_regular_file(file)) {
                EXPECT_EQ(read_file(file), file_before);
            }
        }
        if (fs::is_directory(file)) {
            EXPECT_TRUE(fs::is_empty(file));
        }
    }
    if (left_out > 0) GTEST_SKIP() << left_out << " cases need root and setpriv to run as nobody";
}

// A dry run as a user who may not write the registry says that the real import would fail,
// instead of what it would change.
TEST_F(CommandFailures, DryRunSaysWhenTheImportWouldFail) {
    if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
    const fs::path document = copy_of(complete_example, "site.xml", fs::perms(0644));
    const fs::path roots = directory / "roots.txt";
    write_file(roots, valid_registry);
    fs::permissions(roots, fs::perms(0644));
    const fs::path open_directory = directory / "open";
    fs::create_directory(open_directory);
    fs::permissions(open_directory, fs::perms::all);

    // A dry run that goes ahead says, after its report, what the import ignores, whoever runs it.
    const std::string ignored =
        cli(user::root, directory / "fresh.txt", {"import", "--dry-run", document.string()}).err;
    EXPECT_NE(ignored, "");
    struct dry_run_case {
        const char* title;
        fs::path file;
        int status;
        std::string err;  // all of standard error
    };
    const dry_run_case cases[] = {
        {"a registry file of root's", roots, 1,
         "cloudscan-config: the import would fail: " + roots.string() +
             " is not writable by this user\n"},
        {"a registry file not there yet, in root's directory", directory / "absent.txt", 1,
         "cloudscan-config: the import would fail: " + (directory / "absent.txt").string() +
             " is not writable by this user (it does not exist yet, and this user may not create "
             "it in " +
             directory.string() + ")\n"},
        {"a registry file not there yet, in a directory open to all", open_directory / "new.txt", 3,
         ignored},
    };
    for (const dry_run_case& c : cases) {
        SCOPED_TRACE(c.title);
        const bool existed = fs::exists(c.file);
        const std::string before = existed ? read_file(c.file) : "";
        const command_result result =
            cli(user::nobody, c.file, {"import", "--dry-run", document.string()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        if (c.status == 3) {
            EXPECT_NE(
                result.out.find(" would change (dry run: the registry file " + c.file.string()),
                std::string::npos)
                << result.out;
        } else {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(fs::exists(c.file), existed);
        if (existed) {
            EXPECT_EQ(read_file(c.file), before);
        }
    }
}

struct json_failure {
    const char* title;
    std::string registry;                // below the test's directory
    std::vector<std::string> arguments;  // "@DIR" stands for the test's directory
    int status;
    std::string cause;         // "@DIR" likewise
    std::string subject = "";  // what failed, before the cause
    bool usage = false;
    user who = user::root;
};

// Under --json every kind of failure prints one JSON object on standard output with the cause
// and the status, and standard error ends with the same message: a script that reads either
// gets the cause, not a hint.
TEST_F(CommandFailures, UnderJsonEveryFailureIsOneJsonObject) {
    write_file(directory / "registry.txt", valid_registry);
    fs::permissions(directory / "registry.txt", fs::perms(0644));
    // A value of another type than korvel reads: korvel cannot read the settings.
    write_file(directory / "mistyped.txt", std::string("cloudscan-config registry 1\n[") +
                                               settings_key +
                                               "]\n\"response_timeout\"=multi_sz:\"x\"\n");
    fs::create_directory(directory / "folder");
    write_file(directory / "malformed.xml",
               "<orvane_configuration><cloudscan></orvane_configuration>");
    const std::string site = complete_example.string();
    const json_failure cases[] = {
        {"an unknown option",
         "registry.txt",
         {"import", "--dryrun", "--json", site},
         2,
         "unknown option --dryrun (did you mean --dry-run?)",
         "",
         true},
        {"an option of another command",
         "registry.txt",
         {"export", "--json", site},
         2,
         "--json goes with import",
         "",
         true},
        {"a file name that is not UTF-8",
         "registry.txt",
         {"check", "--json", "@DIR/\xFF.xml"},
         2,
         "the file name @DIR/\\xFF.xml is not valid UTF-8",
         "",
         true},
        {"--registry in a missing directory",
         "missing/registry.txt",
         {"show", "--json"},
         2,
         "--registry @DIR/missing/registry.txt: the directory @DIR/missing does not exist",
         "",
         true},
        {"a registry file that is a directory",
         "folder",
         {"import", "--dry-run", "--json", site},
         1,
         "cannot use the registry file @DIR/folder: it is a directory"},
        {"a module that cannot be loaded",
         "registry.txt",
         {"--module", "@DIR/absent.so", "import", "--json", site},
         2,
         "cannot load the module @DIR/absent.so: "},
        {"an import the module refused",
         "registry.txt",
         {"import", "--json", "@DIR/missing.xml"},
         1,
         "no such file",
         "import of @DIR/missing.xml failed"},
        {"a dry run the module refused",
         "registry.txt",
         {"import", "--dry-run", "--json", "@DIR/malformed.xml"},
         1,
         "it is not well-formed XML at line 1 column 34 (Error reading end tag.)",
         "import of @DIR/malformed.xml failed"},
        {"show, korvel not reading the settings",
         "mistyped.txt",
         {"show", "--json"},
         1,
         "korvel cannot read the current settings"},
        {"check, korvel not reading the settings",
         "mistyped.txt",
         {"check", "--json", site},
         1,
         "korvel cannot read the current settings, which the import starts from"},
        {"a dry run, korvel not reading the settings",
         "mistyped.txt",
         {"import", "--dry-run", "--json", site},
         1,
         "korvel cannot read the settings before the import, so there is no report of what "
         "changed"},
        {"a strict import, korvel not reading the settings",
         "mistyped.txt",
         {"import", "--strict", "--json", site},
         1,
         "korvel cannot read the current settings, which the import starts from, so --strict "
         "cannot check the document"},
        {"a dry run the real import would fail",
         "registry.txt",
         {"import", "--dry-run", "--json", site},
         1,
         "the import would fail: @DIR/registry.txt is not writable by this user",
         "",
         false,
         user::nobody},
    };
    int left_out = 0;
    for (const json_failure& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.who == user::nobody && !can_run_as_nobody()) {
            ++left_out;
            continue;
        }
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(with_directory(argument, directory));
        const command_result result = cli(c.who, directory / c.registry, arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        const cli_test::json_value error = parse_json(result.out)["error"];
        EXPECT_EQ(error["status"].text, std::to_string(c.status));
        const std::string cause = with_directory(c.cause, directory);
        EXPECT_EQ(error["cause"].text.substr(0, cause.size()), cause);
        const std::string& message = error["message"].text;
        EXPECT_EQ(message, c.subject.empty()
                               ? error["cause"].text
                               : with_directory(c.subject, directory) + ": " + error["cause"].text);
        // The last line of standard error is the message; a usage error's hint stands before it.
        ASSERT_FALSE(result.err.empty());
        const std::size_t last = result.err.rfind('\n', result.err.size() - 2);
        const std::string last_line = result.err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(last_line, "cloudscan-config: " + message + "\n");
        EXPECT_EQ(result.err.find("--help'") != std::string::npos, c.usage) << result.err;
        expect_prefixed_lines(result.err);
    }
    if (left_out > 0) GTEST_SKIP() << left_out << " cases need root and setpriv to run as nobody";
}

// A mistyped --registry must not make directories appear: nothing is created, whatever the command.
TEST_F(CommandFailures, RegistryOptionInAMissingDirectoryIsAUsageError) {
    const fs::path document = copy_of(template_example, "site.xml", fs::perms(0644));
    write_file(directory / "plain.txt", "");
    const std::pair<std::string, std::string> places[] = {
        {"@DIR/missing/registry.txt", "the directory @DIR/missing does not exist"},
        {"@DIR/missing/deeper/registry.txt", "the directory @DIR/missing/deeper does not exist"},
        {"@DIR/plain.txt/registry.txt", "@DIR/plain.txt is not a directory"},
    };
    const std::set<fs::path> before = entries_below(directory);
    for (const auto& [place, problem] : places) {
        const std::string file = with_directory(place, directory);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show"},
              {"import", complete_example.string()},
              {"import", "--dry-run", complete_example.string()},
              {"export", document.string()}}) {
            SCOPED_TRACE(file + " " + command.front());
            const command_result result = cli(user::root, file, command);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "cloudscan-config: try 'cloudscan-config " + command.front() +
                                      " --help'\ncloudscan-config: --registry " + file + ": " +
                                      with_directory(problem, directory) + "\n");
            EXPECT_EQ(entries_below(directory), before);
        }
    }
}

}  // namespace

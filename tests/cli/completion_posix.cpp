// The bash completion as built: sourced into bash, asked as bash asks it (COMP_WORDS and
// COMP_CWORD set, the function that `complete -p` names called), in a directory of known files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/command_catalogue.h"
#include "tests/cli/command_runner_posix.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
namespace catalogue = cli::catalogue;
using words = std::vector<std::string>;

const fs::path script =
    fs::path(CLOUDSCAN_BINARY_DIR) / "share/bash-completion/completions/cloudscan-config";

// Sources the script under `set -u`, finds the function registered for cloudscan-config and calls
// it with the words after the command's name, the cursor on the last one.
constexpr char ask[] = R"(set -u
source "$1" || exit 90
cd "$2" || exit 91
shift 2
COMP_WORDS=(cloudscan-config "$@")
COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
registered=$(complete -p cloudscan-config) || exit 92
function=${registered#*-F }
function=${function%% *}
"$function" cloudscan-config "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
)";

class BashCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(script)) << script;
        for (const char* file : {"site.xml", "second site.xml", "-odd.xml", "registry.txt"}) {
            files.write(file, "");
        }
        fs::create_directory(files / "sub");
    }

    // The words offered, sorted.
    words complete(const words& typed) {
        cli_test::command_runner bash(sandbox.path(), "bash");
        words arguments = {"-c", ask, "bash", script.string(), files.path().string()};
        arguments.insert(arguments.end(), typed.begin(), typed.end());
        const cli_test::command_result result = bash.run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        words offered;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) offered.push_back(line);
        std::sort(offered.begin(), offered.end());
        return offered;
    }

    static words sorted(words list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    test_support::scratch_directory sandbox;
    test_support::scratch_directory files;
};

const words global_options = {"--help", "--module", "--registry", "--version", "--wait"};

words with_global_options(words list) {
    list.insert(list.end(), global_options.begin(), global_options.end());
    return list;
}

TEST_F(BashCompletion, OffersWhatTheCommandLineTakesAtEachPlace) {
    const struct {
        words typed;
        words offered;
    } cases[] = {
        // commands, also after global options and their values
        {{"im"}, {"import"}},
        {{"--registry", "registry.txt", "s"}, {"show"}},
        {{"--wait", "5", "ch"}, {"check"}},
        {{"--registry", "=", "registry.txt", "e"}, {"export"}},
        {{"help", "i"}, {"import"}},
        {{"x"}, {}},
        // options: the command's own and the global ones, each once
        {{"import", "--d"}, {"--dry-run"}},
        {{"import", "--"}, with_global_options({"--dry-run", "--json", "--quiet", "--strict"})},
        {{"import", "--json", "--dry-run", "--registry", "r", "--"},
         {"--help", "--module", "--quiet", "--strict", "--version", "--wait"}},
        {{"run", "--s"}, {"--strict"}},
        {{"show", "--j"}, {"--json"}},
        {{"export", "--j"}, {}},
        {{"--"}, global_options},
        {{"show", ""}, with_global_options({"--json"})},
        {{"import", "site.xml", ""},
         with_global_options({"--dry-run", "--json", "--quiet", "--strict"})},
        // the operation words of run: only export-install is special, any other word is free
        {{"run", "e"}, {"export-install"}},
        {{"--wait", "5", "run", ""}, {"export-install"}},
        {{"run", "import"}, {}},
        // file names for FILE, and for the values of --registry and --module
        {{"import", ""}, {"-odd.xml", "registry.txt", "second site.xml", "site.xml", "sub"}},
        {{"import", "s"}, {"second site.xml", "site.xml", "sub"}},
        {{"check", "second\\ s"}, {"second site.xml"}},
        {{"export", "\"second"}, {"second site.xml"}},
        {{"run", "export-install", "si"}, {"site.xml"}},
        {{"--registry", "r"}, {"registry.txt"}},
        {{"--registry", "="}, {"-odd.xml", "registry.txt", "second site.xml", "site.xml", "sub"}},
        {{"--module", "=", "su"}, {"sub"}},
        {{"import", "--", "-"}, {"-odd.xml"}},
        {{"import", "site.xml", "--", ""}, {}},
        // --wait takes seconds: nothing to offer
        {{"--wait", ""}, {}},
    };
    for (const auto& one : cases) {
        std::string line;
        for (const std::string& word : one.typed) line += " " + word;
        EXPECT_EQ(complete(one.typed), sorted(one.offered))
            << "cloudscan-config" << line << "<TAB>";
    }
}

TEST_F(BashCompletion, KnowsEveryCommandAndOptionOfTheDescription) {
    words commands;
    for (const catalogue::command_entry& command : catalogue::commands()) {
        commands.push_back(command.word);
    }
    EXPECT_EQ(complete({""}), sorted(commands));
    EXPECT_EQ(complete({"help", ""}), sorted(commands));

    words globals;
    for (const catalogue::option_entry& option : catalogue::global_options()) {
        globals.push_back(option.name);
    }
    for (const catalogue::command_entry& command : catalogue::commands()) {
        words options = globals;
        for (const catalogue::option_entry& option : command.options)
            options.push_back(option.name);
        EXPECT_EQ(complete({command.word, "-"}), sorted(options)) << command.word;
    }
}

}  // namespace

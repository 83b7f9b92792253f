// The help texts made from the command's one description: every command the parser takes has
// its help, and the layout fits a terminal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/cli/command_catalogue.h"
#include "host/cli/command_line.h"
#include "host/cli/help_text.h"

namespace {

namespace catalogue = cli::catalogue;

// Every line at most 79 columns, and no blanks at a line's end.
void expect_laid_out(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
        start = end + 1;
    }
}

// The usage paragraph at the head of a command's help, its lines joined again.
std::string joined_usage(const std::string& help) {
    std::string usage;
    for (std::size_t at = 0; at < help.find("\n\n"); ++at) {
        if (help[at] != '\n') {
            usage += help[at];
            continue;
        }
        usage += ' ';
        while (help[at + 1] == ' ') ++at;
    }
    return usage;
}

TEST(HelpText, EveryCommandHasItsHelpAndEveryStatusIsExplained) {
    const std::string general = cli::general_help();
    expect_laid_out(general);
    // Each command's help lists only the statuses it can end with; the general help all of them.
    const std::vector<std::pair<std::string, std::string>> own_statuses = {
        {"export", "012"}, {"import", "012345"}, {"diff", "0123"}, {"run", "01245"},
        {"show", "012"},   {"check", "01245"},   {"help", "02"},
    };
    ASSERT_EQ(catalogue::commands().size(), own_statuses.size());
    for (const auto& [word, statuses] : own_statuses) {
        SCOPED_TRACE(word);
        // The parser knows the command, and its --help asks for this help.
        std::string error;
        const std::optional<cli::command_line> line =
            cli::parse_command_line({word, "--help"}, error);
        ASSERT_TRUE(line.has_value()) << error;
        EXPECT_EQ(line->help_topic, word);

        const catalogue::command_entry* command = catalogue::find_command(word);
        ASSERT_NE(command, nullptr);
        EXPECT_NE(general.find("\n  " + catalogue::synopsis(*command)), std::string::npos);
        const std::string own = cli::command_help(*command);
        expect_laid_out(own);
        EXPECT_EQ(joined_usage(own),
                  "Usage: cloudscan-config [OPTIONS] " + catalogue::synopsis(*command))
            << own;
        for (const catalogue::option_entry& option : command->options) {
            EXPECT_NE(own.find(std::string("\n  ") + option.name + " "), std::string::npos)
                << option.name;
        }
        for (const char status : std::string("012345")) {
            const std::string row = std::string("\n  ") + status + "  ";
            EXPECT_EQ(own.find(row) != std::string::npos,
                      statuses.find(status) != std::string::npos)
                << status << " in\n"
                << own;
        }
    }
    // Nothing of another command's statuses: show says nothing of dry runs or check.
    const std::string show = cli::command_help(*catalogue::find_command("show"));
    for (const char* other : {"dry run", "check", "--strict", "module returned"}) {
        EXPECT_EQ(show.substr(show.find("Exit status:")).find(other), std::string::npos) << other;
    }
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  "}) {
        EXPECT_NE(general.find(status), std::string::npos) << status;
    }
    EXPECT_EQ(catalogue::synopsis(*catalogue::find_command("import")),
              "import [--dry-run] [--json] [--strict] [--quiet] FILE");
    EXPECT_EQ(catalogue::synopsis(*catalogue::find_command("help")), "help [COMMAND]");
}

}  // namespace

// The man page cloudscan-config(1) as built: it renders without a warning and says what the help
// says, every command, option and exit status included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/cli/command_catalogue.h"
#include "tests/cli/command_runner_posix.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
namespace catalogue = cli::catalogue;

const fs::path man_page = fs::path(CLOUDSCAN_BINARY_DIR) / "share/man/man1/cloudscan-config.1";

struct rendering {
    int status;
    std::string out;
    std::string err;
};

// groff with the man macros, as plain UTF-8 text; `width` in ens.
rendering render(const fs::path& work, int width) {
    const fs::path out = work / "out.txt";
    const fs::path err = work / "err.txt";
    const std::string command = "groff -man -Tutf8 -P-cbou -ww -rLL=" + std::to_string(width) +
                                "n \"" + man_page.string() + "\" > \"" + out.string() + "\" 2> \"" +
                                err.string() + "\"";
    const int status = std::system(command.c_str());
    return {status, cli_test::read_file(out), cli_test::read_file(err)};
}

// Runs of blanks and line ends as one blank, as filled text compares with the help's.
std::string flattened(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

class ManualPage : public ::testing::Test {
protected:
    test_support::scratch_directory scratch;
    const fs::path work = scratch.path();
};

TEST_F(ManualPage, RendersAndCarriesEveryCommandOptionAndExitStatus) {
    ASSERT_TRUE(fs::exists(man_page)) << man_page;
    ASSERT_EQ(std::system("command -v groff > /dev/null"), 0)
        << "groff is missing: scripts/install-deps.sh installs groff-base";

    // At a terminal's width: no warning from the macros or the formatter.
    const rendering narrow = render(work, 78);
    EXPECT_EQ(narrow.status, 0);
    EXPECT_EQ(narrow.err, "");

    // Wide enough that no paragraph breaks, to compare the texts themselves.
    const rendering wide = render(work, 4000);
    ASSERT_EQ(wide.status, 0) << wide.err;
    const std::string page = flattened(wide.out);
    for (const char* section :
         {" NAME cloudscan-config - export and import ", " SYNOPSIS ", " DESCRIPTION ",
          " COMMANDS ", " OPTIONS ", " REGISTRY FILE ", " EXIT STATUS ", " ENVIRONMENT ", " FILES ",
          " EXAMPLES ", " SEE ALSO "}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    for (const char* synopsis :
         {"cloudscan-config [OPTIONS] export [--quiet] FILE ",
          "cloudscan-config [OPTIONS] import [--dry-run] [--json] [--strict] [--quiet] FILE ",
          "cloudscan-config [OPTIONS] diff [--json] FILE ",
          "cloudscan-config [OPTIONS] run [--strict] [--quiet] OPERATION FILE ",
          "cloudscan-config [OPTIONS] show [--json] ",
          "cloudscan-config [OPTIONS] help [COMMAND] "}) {
        EXPECT_NE(page.find(synopsis), std::string::npos) << synopsis;
    }
    for (const char* status :
         {" 0 The module returned 0: ", " 1 The module returned -1", " 2 A usage error",
          " 3 A dry run found settings that the import would change; diff found settings that the "
          "import would change."}) {
        EXPECT_NE(page.find(status), std::string::npos) << status;
    }

    // Each text of the help stands in the page as it is, but for the capital that may begin it.
    const auto expect_text = [&page](const std::string& text) {
        const std::string body = flattened(text).substr(1);
        EXPECT_NE(page.find(body.back() == '.' ? body.substr(0, body.size() - 1) : body),
                  std::string::npos)
            << text;
    };
    for (const char* paragraph : catalogue::description()) expect_text(paragraph);
    for (const catalogue::command_entry& command : catalogue::commands()) {
        expect_text(command.summary);
        for (const char* paragraph : command.description) expect_text(paragraph);
        for (const catalogue::option_entry& option : command.options) expect_text(option.text);
    }
    for (const catalogue::option_entry& option : catalogue::global_options()) {
        EXPECT_NE(page.find(std::string(" ") + option.name + " "), std::string::npos)
            << option.name;
        expect_text(option.text);
    }
    for (const catalogue::topic& part : catalogue::topics()) {
        for (const char* paragraph : part.paragraphs) expect_text(paragraph);
    }
    for (const catalogue::exit_status_entry& entry : catalogue::exit_statuses()) {
        expect_text(catalogue::status_text(entry, nullptr));
    }
    for (const catalogue::example& entry : catalogue::examples()) {
        EXPECT_NE(page.find(entry.line), std::string::npos) << entry.line;
        expect_text(entry.text);
    }
    for (const catalogue::variable& entry : catalogue::environment()) expect_text(entry.text);
    for (const catalogue::file_entry& file : catalogue::files()) {
        EXPECT_NE(page.find(std::string("/") + file.name + " "), std::string::npos) << file.name;
        expect_text(file.text);
    }
    // Where this build tree installs, as the install puts the files there.
    EXPECT_NE(page.find(std::string(" ") + CLOUDSCAN_INSTALL_LIBDIR + "/libcloudscan_config.so "),
              std::string::npos);
}

}  // namespace

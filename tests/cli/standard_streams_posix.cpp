// "-" as the file: the document comes from standard input (and an export's goes to standard
// output), through a private copy that no way out of the command leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::parse_json;
using cli_test::read_file;
using cli_test::standard_input;

const fs::path template_example = fs::path(CLOUDSCAN_EXAMPLES_DIR) / "template.xml";

// detect_level changes from korvel's default; "colour" draws a warning.
const char document[] = R"(<?xml version="1.0"?>
<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>
  <detect_level>5</detect_level>
  <colour>red</colour>
</cloudscan></orvane_configuration>
)";

bool is_empty_directory(const fs::path& directory) { return fs::is_empty(directory); }

std::set<fs::path> entries_of(const fs::path& directory) {
    std::set<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        entries.insert(entry.path());
    return entries;
}

// Sets the time `path` was last changed `hours` back.
void age(const fs::path& path, int hours) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - hours * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class StandardStreams : public ::testing::Test {
protected:
    command_result cli(std::vector<std::string> arguments, const standard_input& input) {
        arguments.insert(arguments.begin(), {"--registry", registry.string()});
        return runner.run(arguments, input);
    }

    // A `check -` whose standard input is the FIFO `fifo`, held open by `writer` so that its
    // input neither blocks its open nor ends; `copy` receives its copy's directory once made.
    pid_t start_reading(const fs::path& fifo, int& writer, fs::path& copy) {
        writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        EXPECT_EQ(::write(writer, "<orv", 4), 4);
        const std::set<fs::path> before = entries_of(runner.temporary());
        const pid_t child = runner.start({"--registry", registry.string(), "check", "-"},
                                         standard_input::from_file(fifo));
        for (int tries = 0; tries < 1000 && copy.empty(); ++tries) {
            for (const fs::path& entry : entries_of(runner.temporary()))
                if (before.count(entry) == 0 && fs::exists(entry / "stdin.xml")) copy = entry;
            if (copy.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(copy.empty());
        return child;
    }

    test_support::scratch_directory scratch;
    fs::path registry = scratch / "registry.txt";
    cli_test::command_runner runner{scratch / "sandbox"};
};

// Each command that takes a document takes "-", from a pipe and from a redirected file alike,
// and names it <stdin>; no copy stays behind.
TEST_F(StandardStreams, EachCommandReadsTheDocumentFromStandardInput) {
    const fs::path file = scratch.write("document.xml", document);
    struct row {
        std::vector<std::string> arguments;
        int status;
        const char* out;  // what standard output holds
        const char* err;  // what standard error holds
    };
    const row rows[] = {
        {{"check", "-"}, 4, "<stdin>:4:3: warning: colour: not read", ""},
        {{"import", "--dry-run", "-"},
         3,
         "detect_level: 3 -> 5",
         "cloudscan-config: <stdin>: 1 warning; 'cloudscan-config check -' lists it"},
        {{"diff", "--json", "-"}, 3, "\"file\": \"<stdin>\"", ""},
        {{"import", "-"}, 0, "1 setting changed", "<stdin>:4:3: warning"},
    };
    for (const bool piped : {true, false}) {
        for (const row& entry : rows) {
            SCOPED_TRACE(entry.arguments.front() + (piped ? " through a pipe" : " from a file"));
            fs::remove(registry);
            const standard_input input =
                piped ? standard_input::through_pipe(document) : standard_input::from_file(file);
            const command_result result = cli(entry.arguments, input);
            EXPECT_EQ(result.status, entry.status) << result.err;
            EXPECT_NE(result.out.find(entry.out), std::string::npos) << result.out;
            EXPECT_NE(result.err.find(entry.err), std::string::npos) << result.err;
            if (entry.arguments[1] == "--json") parse_json(result.out);
            EXPECT_TRUE(is_empty_directory(runner.temporary()));
        }
        // export - writes into the document standard input holds, onto standard output.
        const std::string before = read_file(template_example);
        const standard_input input = piped ? standard_input::through_pipe(before)
                                           : standard_input::from_file(template_example);
        const command_result exported = cli({"export", "-"}, input);
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_NE(exported.out.find("<detect_level>5</detect_level>"), std::string::npos)
            << exported.out;
        EXPECT_EQ(read_file(template_example), before);
        EXPECT_TRUE(is_empty_directory(runner.temporary()));
        const fs::path exported_file = scratch.write("exported.xml", exported.out);
        EXPECT_EQ(cli({"diff", exported_file.string()}, {}).status, 0);
    }
}

// Standard input that holds no document is refused as an empty file is; a terminal is refused
// before anything is read from it.
TEST_F(StandardStreams, StandardInputThatHoldsNoDocument) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const fs::path terminal_path = ::ptsname(terminal);
    struct row {
        const char* what;
        fs::path input;
        std::vector<std::string> arguments;
        int status;
        const char* said;  // on standard output for check, else on standard error
    };
    const row rows[] = {
        {"nothing",
         "/dev/null",
         {"check", "-"},
         5,
         "<stdin>: error: the import refuses this document: it holds no XML document"},
        {"nothing",
         "/dev/null",
         {"import", "-"},
         1,
         "cloudscan-config: import of <stdin> failed: it holds no XML document"},
        {"nothing",
         "/dev/null",
         {"export", "-"},
         1,
         "cloudscan-config: export of <stdin> failed: it holds no XML document"},
        {"a directory",
         scratch.path(),
         {"diff", "-"},
         1,
         "cannot read standard input (Is a directory)"},
        {"a terminal", terminal_path, {"diff", "-"}, 1, "standard input is a terminal"},
    };
    for (const row& entry : rows) {
        SCOPED_TRACE(std::string(entry.what) + ", " + entry.arguments.front());
        const command_result result = cli(entry.arguments, standard_input::from_file(entry.input));
        EXPECT_EQ(result.status, entry.status) << result.err;
        const std::string& said = entry.arguments.front() == "check" ? result.out : result.err;
        EXPECT_NE(said.find(entry.said), std::string::npos) << said;
        if (entry.arguments.front() == "export") {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_TRUE(is_empty_directory(runner.temporary()));
    }
    ::close(terminal);
}

// A command ended by a signal while it reads standard input takes its copy with it; until then
// the copy is this user's alone.
TEST_F(StandardStreams, ASignalTakesTheCopyWithIt) {
    const fs::path fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        int writer = -1;
        fs::path copy;
        const pid_t child = start_reading(fifo, writer, copy);
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(copy / "stdin.xml").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(::kill(child, signal_number), 0);
        EXPECT_EQ(runner.wait(child).status, -1);
        ::close(writer);
        EXPECT_TRUE(is_empty_directory(runner.temporary()));
    }
}

// What SIGKILL leaves, the next command that copies standard input removes: this user's
// directories of the copy's name whose command is gone, or that a live process id has kept for
// hours. A command still running keeps its copy however old, and another user's directory, a
// link, a file and other names are not touched.
TEST_F(StandardStreams, TheNextCommandRemovesWhatAKilledOneLeft) {
    const fs::path fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int killed_writer = -1;
    fs::path killed_copy;
    const pid_t killed = start_reading(fifo, killed_writer, killed_copy);
    ASSERT_FALSE(killed_copy.empty());
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    EXPECT_EQ(runner.wait(killed).status, -1);
    ::close(killed_writer);
    ASSERT_TRUE(fs::exists(killed_copy / "stdin.xml"));

    int running_writer = -1;
    fs::path running_copy;
    const pid_t running = start_reading(fifo, running_writer, running_copy);
    ASSERT_FALSE(running_copy.empty());
    age(running_copy, 3);

    const fs::path& tmp = runner.temporary();
    const std::string gone = "cloudscan-config-" + std::to_string(killed) + "-";
    const std::string alive = "cloudscan-config-" + std::to_string(::getpid()) + "-";
    const auto planted_directory = [&](const std::string& name) {
        fs::create_directory(tmp / name);
        cli_test::write_file(tmp / name / "stdin.xml", document);
        return tmp / name;
    };
    const fs::path old_of_a_live_id = planted_directory(alive + "1");
    age(old_of_a_live_id, 2);
    std::vector<fs::path> kept = {running_copy, planted_directory(alive + "2")};
    // Not of the copy's name: no random number, more after it, a prefix, process id 0.
    const std::string other_names[] = {gone, gone + "3x", gone + "3-4", "x" + gone + "5",
                                       "cloudscan-config-0-6"};
    for (const std::string& name : other_names) kept.push_back(planted_directory(name));
    const fs::path target = scratch / "target";
    fs::create_directory(target);
    cli_test::write_file(target / "stdin.xml", document);
    fs::create_directory_symlink(target, tmp / (gone + "7"));
    kept.push_back(tmp / (gone + "7"));
    cli_test::write_file(tmp / (gone + "8"), document);
    kept.push_back(tmp / (gone + "8"));
    if (::geteuid() == 0) {
        const fs::path others = planted_directory(gone + "9");
        ASSERT_EQ(::lchown(others.c_str(), 65534, 65534), 0);
        kept.push_back(others);
    }

    const command_result next = cli({"check", "-"}, standard_input::through_pipe(document));
    EXPECT_EQ(next.status, 4) << next.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(killed_copy)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(old_of_a_live_id)));
    for (const fs::path& entry : kept) {
        SCOPED_TRACE(entry.filename().string());
        EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
        if (!fs::is_regular_file(fs::symlink_status(entry))) {
            EXPECT_TRUE(fs::exists(entry / "stdin.xml"));
        }
    }
    EXPECT_EQ(entries_of(target), std::set<fs::path>{target / "stdin.xml"});

    ::close(running_writer);
    EXPECT_EQ(runner.wait(running).status, 5);
    EXPECT_FALSE(fs::exists(running_copy));
}

}  // namespace

// Runs the built cloudscan-config as a child process, with its output captured and an
// environment that keeps it away from the user's own registry file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli_test {

struct command_result {
    int status = -1;  // exit status; -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Where a child's standard input comes from: the file `file` names, or with `piped` a pipe that
// is filled with it and closed.
struct standard_input {
    std::filesystem::path file = "/dev/null";
    std::optional<std::string> piped = std::nullopt;

    static standard_input from_file(std::filesystem::path path) { return {std::move(path)}; }
    static standard_input through_pipe(std::string text) { return {{}, std::move(text)}; }
};

// The environment of every child: this process's, without CLOUDSCAN_REGISTRY and
// LD_LIBRARY_PATH, with XDG_STATE_HOME and TMPDIR set to directories below `sandbox`.
class command_runner {
public:
    // `program`: the command to run, by default the one built beside the tests. `launcher`, when
    // given, starts it (for example setpriv, to run it as another user).
    explicit command_runner(std::filesystem::path sandbox,
                            std::filesystem::path program = CLOUDSCAN_CLI_COMMAND,
                            std::vector<std::string> launcher = {});

    // Starts the command with `arguments`; `wait` collects it.
    pid_t start(const std::vector<std::string>& arguments, const standard_input& input = {});
    command_result wait(pid_t child);

    command_result run(const std::vector<std::string>& arguments,
                       const standard_input& input = {}) {
        return wait(start(arguments, input));
    }

    const std::filesystem::path& state_home() const { return state_home_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    std::filesystem::path program_;
    std::vector<std::string> launcher_;
    std::filesystem::path sandbox_;
    std::filesystem::path state_home_;
    std::filesystem::path temporary_;
    std::vector<std::string> environment_;
    unsigned next_capture_ = 0;
    struct running {
        pid_t pid;
        std::filesystem::path out;
        std::filesystem::path err;
    };
    std::vector<running> running_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

}  // namespace cli_test

/*
 * Starts a command with posix_spawnp, its two output streams sent to files in the sandbox, and
 * later returns its exit status with what it wrote. The constructor fixes the environment once;
 * `start` records a child in `running_`, and `wait` finds it there by pid, reads its files, then
 * deletes both files and record. Because the captures are files and not pipes, a child never
 * blocks on output that nobody reads yet, so several can run at once and be waited for in either
 * order.
 */
#include "tests/cli/command_runner_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;

// `state_home_` and `temporary_` are built from `sandbox_`, which works because the class declares
// `sandbox_` before them.
command_runner::command_runner(fs::path sandbox, fs::path program,
                               std::vector<std::string> launcher)
    : program_(std::move(program)),
      launcher_(std::move(launcher)),
      sandbox_(std::move(sandbox)),
      state_home_(sandbox_ / "state"),
      temporary_(sandbox_ / "tmp") {
    fs::create_directories(state_home_);
    fs::create_directories(temporary_);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // An entry without "=" gives npos here, so the whole entry is taken as the name.
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "CLOUDSCAN_REGISTRY" || name == "XDG_STATE_HOME" || name == "TMPDIR" ||
            name == "LD_LIBRARY_PATH") {
            continue;
        }
        environment_.push_back(entry);
    }
    environment_.push_back("XDG_STATE_HOME=" + state_home_.string());
    environment_.push_back("TMPDIR=" + temporary_.string());
}

pid_t command_runner::start(const std::vector<std::string>& arguments,
                            const standard_input& input) {
    // The counter keeps the captures of children running together apart: out.0 and err.0, then
    // out.1 and err.1.
    const unsigned number = next_capture_++;
    running child{0, sandbox_ / ("out." + std::to_string(number)),
                  sandbox_ / ("err." + std::to_string(number))};

    std::vector<std::string> copies = launcher_;
    copies.push_back(program_.string());
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    // The pointers are taken once `copies` is complete, as a later insertion could move the
    // strings they point into.
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    if (input.piped) {
        // With O_CLOEXEC the child keeps just its descriptor 0, made by dup2. Had it inherited the
        // write end too, it would never see the end of its input.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, input.file.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // A launcher is found on PATH; the command itself is named by its path.
    const int failed =
        posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (input.piped) {
        ::close(pipe_ends[0]);
        // A child that stops reading early leaves the rest unwritten.
        ::signal(SIGPIPE, SIG_IGN);
        const std::string& text = *input.piped;
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(pipe_ends[1], text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(pipe_ends[1]);
    }
    // Reported after the pipe is closed, so a failed start keeps neither end open.
    if (failed != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
    running_.push_back(child);
    return child.pid;
}

command_result command_runner::wait(pid_t pid) {
    command_result result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // A child ended by a signal keeps the initial -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->pid != pid) continue;
        result.out = read_file(it->out);
        result.err = read_file(it->err);
        fs::remove(it->out);
        fs::remove(it->err);
        running_.erase(it);
        break;
    }
    return result;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace cli_test

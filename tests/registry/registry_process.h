// The registry helper as a second process, with its output captured, for the tests of what
// one process sees of another's work.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/registry/registry_fixture.h"

extern char** environ;

namespace registry_test {

struct outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class Processes : public RegistryFile {
protected:
    // Starts the helper (optionally through another command such as setpriv) with stdout and
    // stderr going to files of its own; `finish` waits for it.
    pid_t start(const std::vector<std::string>& arguments,
                const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> command = prefix;
        command.push_back(helper);
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int serial = started++;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = output(serial, "out"), err = output(serial, "err");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0) << argv[0];
        serials[pid] = serial;
        return pid;
    }

    outcome finish(pid_t pid) {
        outcome result;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        result.out = read_text(output(serials[pid], "out"));
        result.err = read_text(output(serials[pid], "err"));
        return result;
    }

    outcome run(const std::vector<std::string>& arguments,
                const std::vector<std::string>& prefix = {}) {
        return finish(start(arguments, prefix));
    }

    std::string output(int serial, const char* stream) const {
        return (outputs / (std::to_string(serial) + '.' + stream)).string();
    }

    // For a test that runs the helper as the user nobody: the registry file moves into a
    // directory nobody may enter but not write, and the helper runs from a copy there with its
    // library beside it. False when this process cannot become nobody (not root, no setpriv).
    bool share_with_nobody() {
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return false;
        shared = shared_scratch.emplace().path();
        const auto tools = shared / "tools";
        std::filesystem::create_directory(tools);
        std::filesystem::copy_file(REGISTRY_HELPER, tools / "registry_helper");
        std::filesystem::copy_file(REGISTRY_LIBRARY,
                                   tools / std::filesystem::path(REGISTRY_LIBRARY).filename());
        if (::chmod(shared.c_str(), 0755) != 0 || ::chmod(tools.c_str(), 0755) != 0) return false;
        helper = (tools / "registry_helper").string();
        file = shared / "registry.txt";
        ::setenv("CLOUDSCAN_REGISTRY", file.c_str(), 1);
        return true;
    }

    std::string helper = REGISTRY_HELPER;
    test_support::scratch_directory outputs_scratch;
    const std::filesystem::path outputs = outputs_scratch.path();
    std::optional<test_support::scratch_directory> shared_scratch;
    std::filesystem::path shared;  // share_with_nobody's directory
    int started = 0;
    std::map<pid_t, int> serials;
};

// The command that runs the rest as the user nobody, for tests run as root.
inline const std::vector<std::string> as_nobody{"setpriv", "--reuid=65534", "--regid=65534",
                                                "--clear-groups"};

}  // namespace registry_test

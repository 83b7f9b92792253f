// An import by the command is one transaction on the registry file: concurrent imports lose
// nothing of each other, a killed or failing import or a full disk leaves the file as it was (or,
// for a kill after the commit, wholly new), the file is replaced once per import, and a user who
// may not write it cannot hold the command up.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/support/scratch_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::read_file;
using cli_test::write_file;

// A current document whose section holds `settings`.
std::string document(const std::string& settings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_configuration>\n"
           "<orvane_version>6.0.0</orvane_version>\n<cloudscan>\n" +
           settings + "</cloudscan>\n</orvane_configuration>\n";
}

// `count` paths as elements named `item`, inside `list`.
std::string paths(const char* list, const char* item, const std::string& stem, int count) {
    std::string text = std::string("<") + list + ">";
    for (int i = 0; i < count; ++i)
        text += std::string("<") + item + ">" + stem + std::to_string(i) + "</" + item + ">\n";
    return text + "</" + list + ">\n";
}

// Every setting given a value other than a fresh registry's, with long lists.
std::string every_setting(int variant, int items) {
    const std::string n = std::to_string(variant);
    return document("<enabled>" + std::to_string(variant % 2) + "</enabled><notification_type>" +
                    n + "</notification_type><detect_level>" + n + "</detect_level><type>" +
                    (variant % 2 ? "cloud" : "appliance") + "</type><response_timeout>" + n +
                    "0</response_timeout><when><web_downloads>" + n +
                    "</web_downloads></when><remediation><action>" +
                    (variant % 2 ? "alert" : "quarantine") + "</action></remediation><exceptions>" +
                    paths("folders", "folder", "C:\\v" + n + "\\f", items) +
                    paths("files", "file", "C:\\v" + n + "\\x", items) + "</exceptions>");
}

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> registry_and_lock{"registry.txt", "registry.txt.lock"};

pid_t spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    std::vector<std::string> words = command;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Waits at most about `seconds` for `pid` to end, leaving it to be collected; false (and the
// process killed) when it did not end.
bool ended_within(pid_t pid, int seconds) {
    for (int wait = 0; wait < seconds * 100; ++wait) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
}

class ImportTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(directory / "state");
        registry = directory / "state" / "registry.txt";
        runner = std::make_unique<cli_test::command_runner>(directory / "sandbox");
    }
    void TearDown() override { runner.reset(); }

    std::vector<std::string> on_registry(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--registry", registry.string()});
        return arguments;
    }
    command_result cli(const std::vector<std::string>& arguments) {
        return runner->run(on_registry(arguments));
    }
    std::string show() {
        const command_result shown = cli({"show"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        return shown.out;
    }
    fs::path write_document(const std::string& name, const std::string& text) {
        write_file(directory / name, text);
        return directory / name;
    }

    test_support::scratch_directory scratch;
    const fs::path directory = scratch.path();
    fs::path registry;
    std::unique_ptr<cli_test::command_runner> runner;
};

TEST_F(ImportTransaction, ConcurrentImportsOfDisjointSettingsLoseNothing) {
    const fs::path first = write_document(
        "first.xml", document("<detect_level>5</detect_level><exceptions>" +
                              paths("folders", "folder", "C:\\first\\", 300) +
                              paths("files", "file", "C:\\first\\", 300) + "</exceptions>"));
    const fs::path second = write_document(
        "second.xml", document("<response_timeout>77</response_timeout><when><web_downloads>4"
                               "</web_downloads></when><remediation><action>alert</action>"
                               "</remediation><submit_by_extensions><custom_extensions>a,b,c"
                               "</custom_extensions></submit_by_extensions>"));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(registry);
        const pid_t a =
            runner->start(on_registry({"import", (round % 2 ? first : second).string()}));
        const pid_t b =
            runner->start(on_registry({"import", (round % 2 ? second : first).string()}));
        EXPECT_EQ(runner->wait(a).status, 0);
        EXPECT_EQ(runner->wait(b).status, 0);
        const std::string shown = show();
        for (const char* line : {"\ndetect_level: 5\n", "\nexceptions/folders: 300 items\n",
                                 "\nexceptions/files: 300 items\n", "\nresponse_timeout: 77\n",
                                 "\nwhen/web_downloads: 4\n", "\nremediation/action: 1 (alert)\n",
                                 "\nsubmit_by_extensions/custom_extensions: 3 items\n"})
            EXPECT_NE(shown.find(line), std::string::npos) << line << " missing from\n" << shown;
    }
}

// Killed at any moment, an import leaves the settings as they were or as the document gives
// them, never a mixture. Its temporary is unnamed until complete; killed in the last step, between
// naming it and renaming it, it leaves it behind, and the next import to take the lock removes
// it, so none is ever left beside the file after that.
TEST_F(ImportTransaction, KilledImportsLeaveOldOrNewSettingsAndNoTemporaryFile) {
    const fs::path old_document = write_document("old.xml", every_setting(1, 2000));
    const fs::path new_document = write_document("new.xml", every_setting(2, 2000));
    ASSERT_EQ(cli({"import", old_document.string()}).status, 0);
    const std::string old_file = read_file(registry);
    const std::string old_settings = show();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(cli({"import", new_document.string()}).status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    const std::string new_settings = show();
    ASSERT_NE(old_settings, new_settings);

    std::random_device seed;
    const unsigned chosen = seed();
    SCOPED_TRACE("seed " + std::to_string(chosen));
    std::mt19937 random(chosen);
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
    const fs::path no_section = write_document(
        "no-section.xml",
        "<orvane_configuration><orvane_version>6.0.0</orvane_version></orvane_configuration>\n");
    int kept_old = 0, got_new = 0, left_temporary = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_file(registry, old_file);
        const pid_t import = runner->start(on_registry({"import", new_document.string()}));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(import, SIGKILL);
        runner->wait(import);
        const std::string now = show();
        EXPECT_TRUE(now == old_settings || now == new_settings) << now;
        (now == old_settings ? kept_old : got_new) += 1;
        left_temporary += names_in(registry.parent_path()) != registry_and_lock;
        const command_result next = cli({"import", no_section.string()});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(names_in(registry.parent_path()), registry_and_lock);
    }
    std::cout << "[ killed ] " << kept_old << " left the old settings, " << got_new << " the new; "
              << left_temporary << " a temporary until the next import\n";
}

// A module that writes to the registry and then fails leaves the registry file byte for byte,
// through import and through run.
TEST_F(ImportTransaction, AFailedImportStoresNothing) {
    const fs::path source = write_document("site.xml", every_setting(1, 3));
    ASSERT_EQ(cli({"import", source.string()}).status, 0);
    const std::string before = read_file(registry);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", source.string()},
          std::vector<std::string>{"run", "import", source.string()}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> arguments = {"--module", CLOUDSCAN_FAILING_IMPORT_MODULE};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const command_result failed = cli(arguments);
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(read_file(registry), before);
    }
}

// However many values an import changes, the registry file is replaced once; an import that
// changes nothing does not replace it.
TEST_F(ImportTransaction, AnImportReplacesTheRegistryFileOnce) {
    const fs::path source = write_document("site.xml", every_setting(1, 50));
    ASSERT_EQ(cli({"import", write_document("other.xml", every_setting(2, 50)).string()}).status,
              0);
    for (const int expected : {1, 0}) {
        SCOPED_TRACE(expected ? "every setting changes" : "nothing changes");
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(events, 0);
        ASSERT_GE(
            ::inotify_add_watch(events, registry.parent_path().c_str(), IN_MOVED_TO | IN_CREATE),
            0);
        ASSERT_EQ(cli({"import", source.string()}).status, 0);
        int replaced = 0, temporaries = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                const std::string name = event->len ? event->name : "";
                if ((event->mask & IN_MOVED_TO) && name == "registry.txt") ++replaced;
                if ((event->mask & IN_CREATE) && name.find(".tmp.") != std::string::npos)
                    ++temporaries;
            }
        }
        ::close(events);
        EXPECT_EQ(replaced, expected);
        EXPECT_EQ(temporaries, expected);
    }
}

// On a file system with no room for the new registry file, the import fails and the old file
// stays, with nothing beside it. A child process mounts a small tmpfs in a mount namespace of
// its own (CI runs as root).
TEST_F(ImportTransaction, AFullFileSystemFailsTheImportAndKeepsTheFile) {
    enum { passed = 0, no_namespace = 20, wrong_status, file_changed, file_left };
    const fs::path source = write_document("big.xml", every_setting(2, 3000));
    ASSERT_EQ(cli({"import", write_document("small.xml", every_setting(1, 1000)).string()}).status,
              0);
    const std::string original = read_file(registry);
    const fs::path mount_point = directory / "small";
    fs::create_directories(mount_point);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(no_namespace);
        const std::string size = "size=" + std::to_string(original.size() + 16384);
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, size.c_str()) != 0)
            ::_exit(no_namespace);
        const fs::path file = mount_point / "registry.txt";
        write_file(file, original);
        if (read_file(file) != original) ::_exit(no_namespace);
        const command_result result =
            runner->run({"--registry", file.string(), "import", source.string()});
        if (result.status != 1) ::_exit(wrong_status);
        if (read_file(file) != original) ::_exit(file_changed);
        if (names_in(mount_point) != registry_and_lock) ::_exit(file_left);
        ::_exit(passed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == no_namespace)
        GTEST_SKIP() << "no mount namespace for a small tmpfs (not root?)";
    EXPECT_EQ(WEXITSTATUS(status), passed) << "21 status, 22 file changed, 23 file left";
}

// The user nobody holds flock locks on whatever of the registry's files it can open: root's show
// and import still go ahead.
TEST_F(ImportTransaction, LocksHeldByAUserWhoMayNotWriteBlockNobody) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 ||
        ::access("/usr/bin/flock", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and flock";
    ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
    const fs::path source = write_document("site.xml", every_setting(1, 3));
    ASSERT_EQ(cli({"import", write_document("other.xml", every_setting(2, 3)).string()}).status, 0);
    ASSERT_EQ(::chmod(registry.c_str(), 0644), 0);

    const std::vector<std::string> nobody{"setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", "flock"};
    std::vector<pid_t> holders;
    for (const std::string& target : {registry.string(), registry.string() + ".lock"})
        for (const char* mode : {"-s", "-x"}) {
            std::vector<std::string> command = nobody;
            command.insert(command.end(), {mode, target, "sleep", "600"});
            holders.push_back(spawn(command));
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let them take what they can

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show"}, std::vector<std::string>{"import", source.string()}}) {
        SCOPED_TRACE(command[0]);
        const pid_t run = runner->start(on_registry(command));
        EXPECT_TRUE(ended_within(run, 60)) << "held up by another user's lock";
        const command_result result = runner->wait(run);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    for (const pid_t holder : holders) ::kill(holder, SIGKILL);
    for (const pid_t holder : holders) ::waitpid(holder, nullptr, 0);
}

}  // namespace

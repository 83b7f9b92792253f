// Root's command against a hostile local user in a directory where anyone may put files, as /tmp:
// the kernel decides every link (its link protections set for the test), nothing the user plants
// blocks, redirects or is trusted, and a wait for another writer is told and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::read_file;
using cli_test::write_file;

constexpr uid_t other_user = 65534;  // nobody
const char* const document_text =
    "<?xml version=\"1.0\"?>\n<orvane_configuration><orvane_version>6.0.0</orvane_version>"
    "<cloudscan><detect_level>4</detect_level></cloudscan></orvane_configuration>\n";

// The kernel's link protections as Debian sets them, for as long as the object lives; the
// values the machine had come back afterwards.
class link_protections {
public:
    link_protections() {
        for (const auto& [name, value] : wanted) {
            const std::string path = std::string("/proc/sys/fs/") + name;
            std::ifstream in(path);
            std::string before;
            if (!(in >> before)) return;
            std::ofstream out(path);
            if (!(out << value << std::flush)) return;
            saved_.emplace_back(path, before);
        }
        active_ = saved_.size() == std::size(wanted);
    }
    ~link_protections() {
        for (const auto& [path, before] : saved_) std::ofstream(path) << before;
    }
    bool active() const { return active_; }

private:
    static constexpr std::pair<const char*, const char*> wanted[] = {{"protected_symlinks", "1"},
                                                                     {"protected_hardlinks", "1"},
                                                                     {"protected_regular", "2"},
                                                                     {"protected_fifos", "1"}};
    std::vector<std::pair<std::string, std::string>> saved_;
    bool active_ = false;
};

class SharedDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be the administrator a user attacks";
        if (!protections_.active())
            GTEST_SKIP() << "needs the kernel's link protections set (/proc/sys/fs)";
        sandbox_ = scratch_.emplace("/tmp").path();
        // The other user reaches the shared directory through it, as she reaches /tmp.
        ASSERT_EQ(::chmod(sandbox_.c_str(), 0755), 0);
        shared_ = sandbox_ / "shared";
        fs::create_directory(shared_);
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);  // as /tmp
        registry_ = shared_ / "registry.txt";
        document_ = sandbox_ / "site.xml";
        write_file(document_, document_text);
        runner_ = std::make_unique<cli_test::command_runner>(sandbox_ / "runner");
    }
    command_result cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry_.string()});
        return runner_->run(arguments);
    }

    // Makes `path` the other user's, as if she had put it there.
    static void give_away(const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), other_user, other_user), 0);
    }

    link_protections protections_;
    std::optional<test_support::scratch_directory> scratch_;  // only when the test runs
    fs::path sandbox_, shared_, registry_, document_;
    std::unique_ptr<cli_test::command_runner> runner_;
};

// Whatever she plants at the lock's name before root's first import: root removes it and
// imports, or, when it cannot be removed, stops saying what it is and whose.
TEST_F(SharedDirectory, APlantedLockIsRemovedOrNamed) {
    struct row {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* refusal;  // null when the import goes through
    };
    const row rows[] = {
        {"an empty file", [](const fs::path& at) { write_file(at, ""); }, nullptr},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, nullptr},
        {"a dangling link", [](const fs::path& at) { fs::create_symlink("/nonexistent/lock", at); },
         nullptr},
        {"an empty directory", [](const fs::path& at) { fs::create_directory(at); }, nullptr},
        {"a directory with a file",
         [](const fs::path& at) {
             fs::create_directory(at);
             write_file(at / "keep", "");
             give_away(at / "keep");
         },
         "is a directory of user nobody (uid 65534)"},
    };
    for (const row& entry : rows) {
        SCOPED_TRACE(entry.what);
        std::error_code ignored;
        fs::remove_all(registry_, ignored);
        const fs::path lock = registry_.string() + ".lock";
        fs::remove_all(lock, ignored);
        entry.plant(lock);
        give_away(lock);
        const command_result result = cli({"--wait", "2", "import", document_.string()});
        if (entry.refusal == nullptr) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(read_file(registry_).find("dword:00000004"), std::string::npos);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(entry.refusal), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(lock.string()), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(registry_));
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), entry.refusal ? 1 : 0)
            << result.err;
    }
}

// A registry file or a document she put there is not used by root: every command stops with
// the owner named, and her file stays as it was.
TEST_F(SharedDirectory, AnotherUsersFileThereIsRefused) {
    write_file(registry_, "cloudscan-config registry 1\n");
    give_away(registry_);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"show"},
                                                    {"import", document_.string()},
                                                    {"export", document_.string()}}) {
        SCOPED_TRACE(command.front());
        const command_result result = cli(command);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("belongs to user nobody (uid 65534)"), std::string::npos)
            << result.err;
        EXPECT_EQ(read_file(registry_), "cloudscan-config registry 1\n");
    }
    fs::remove(registry_);
    const fs::path planted_document = shared_ / "site.xml";
    write_file(planted_document, document_text);
    give_away(planted_document);
    const command_result exported = cli({"export", planted_document.string()});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("failed: it belongs to user nobody (uid 65534)"), std::string::npos)
        << exported.err;
    EXPECT_EQ(read_file(planted_document), document_text);
}

// Her link to a file root may read: the kernel refuses root to follow it, as it refuses cat, and
// so does the command; the file it leads to is not touched.
TEST_F(SharedDirectory, ALinkOfHersIsNotFollowed) {
    const fs::path target = sandbox_ / "root-only.xml";
    write_file(target, document_text);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const fs::path link = shared_ / "doc.xml";
    fs::create_symlink(target, link);
    give_away(link);
    ASSERT_EQ(::open(link.c_str(), O_RDONLY), -1)
        << "the kernel follows it for root: nothing to show";
    EXPECT_EQ(cli({"export", link.string()}).status, 1);
    EXPECT_EQ(read_file(target), document_text);

    fs::create_symlink(target, registry_);
    give_away(registry_);
    const command_result shown = cli({"show"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find("link of user nobody (uid 65534)"), std::string::npos) << shown.err;
    EXPECT_EQ(cli({"import", document_.string()}).status, 1);
    EXPECT_EQ(read_file(target), document_text);
}

// She flips a link to a file of her choosing at the registry's name while root imports again and
// again: no file outside the registry's own is ever created or changed.
TEST_F(SharedDirectory, ALinkFlippedAtTheRegistrysNameRedirectsNothing) {
    const fs::path bait = sandbox_ / "created-by-root";
    const fs::path existing = sandbox_ / "root-file";
    write_file(existing, "root's own\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t flipper = ::fork();
    ASSERT_GE(flipper, 0);
    if (flipper == 0) {
        if (::setgid(other_user) != 0 || ::setuid(other_user) != 0) ::_exit(1);
        // First she shows that she can plant there at all.
        const bool can_plant =
            ::symlink(bait.c_str(), registry_.c_str()) == 0 && ::unlink(registry_.c_str()) == 0;
        (void)::write(ready[1], can_plant ? "y" : "n", 1);
        for (unsigned i = 0;; ++i) {
            (void)::symlink((i % 2 ? bait : existing).c_str(), registry_.c_str());
            (void)::unlink(registry_.c_str());
        }
    }
    // She stops with the test, however it ends.
    const std::unique_ptr<void, std::function<void(void*)>> stop_her(
        reinterpret_cast<void*>(1), [flipper](void*) {
            ::kill(flipper, SIGKILL);
            ::waitpid(flipper, nullptr, 0);
        });
    char planted = 0;
    ASSERT_EQ(::read(ready[0], &planted, 1), 1);
    ASSERT_EQ(planted, 'y') << "the other user cannot plant a link there: nothing to show";
    ::close(ready[0]);
    ::close(ready[1]);
    int imported = 0;
    for (int i = 0; i < 200; ++i) {
        if (cli({"import", document_.string()}).status == 0) ++imported;
        // Root's file at the name would end her game: it goes, so that she may play again.
        struct stat info {};
        if (::lstat(registry_.c_str(), &info) == 0 && info.st_uid == 0) ::unlink(registry_.c_str());
    }
    EXPECT_FALSE(fs::exists(bait));
    EXPECT_EQ(read_file(existing), "root's own\n");
    EXPECT_GT(imported, 0);
}

// Another writer holds the lock: the import says so after a second, naming that process, and
// gives up after --wait, leaving the file as it was.
TEST_F(SharedDirectory, AWaitForAnotherWriterIsToldAndEnds) {
    const fs::path own = sandbox_ / "own";
    fs::create_directory(own);
    registry_ = own / "registry.txt";
    write_file(registry_, "cloudscan-config registry 1\n");
    const int lock = ::open((registry_.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        if (::flock(lock, LOCK_EX) != 0) ::_exit(1);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const command_result result = cli({"--wait", "2", "import", document_.string()});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(lock);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("waiting for process " + std::to_string(holder)), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("gave up waiting for process " + std::to_string(holder)),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(registry_), "cloudscan-config registry 1\n");
}

// A registry file no registry could fill is refused before it is read.
TEST_F(SharedDirectory, AHugeRegistryFileIsRefusedUnread) {
    const fs::path own = sandbox_ / "own";
    fs::create_directory(own);
    registry_ = own / "registry.txt";
    {
        std::ofstream sparse(registry_);
        sparse << "cloudscan-config registry 1\n";
    }
    fs::resize_file(registry_, 4ULL << 30);
    const command_result result = cli({"show"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("larger than any registry file"), std::string::npos) << result.err;
}

}  // namespace

// The saved file on POSIX: permissions honoured for real (an unprivileged child process when the
// suite runs as root), permission bits and owner kept, symbolic links followed.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "module/operations.h"
#include "tests/export/export_support.h"
#include "tests/support/korvel_double.h"

namespace {

using export_test::entries;
using export_test::read_bytes;
using export_test::scratch_dir;
using export_test::wide_path;
using export_test::write_bytes;

constexpr uid_t nobody = 65534;
const std::string original = "<r>\n    <cloudscan><old/></cloudscan>\n</r>\n";

// Runs `body` in a child process that cannot override permissions: as nobody when this process
// is root, as the same user otherwise. True when the body returned true.
bool run_unprivileged(const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The export fails with the save's log line; checked inside the child.
bool export_fails_to_save(const std::string& file) {
    korvel_double::reset();
    const std::u16string path = wide_path(file);
    const int status = export_to_config_file(path.c_str());
    const auto& lines = korvel_double::current().log_lines;
    const bool logged = lines == std::vector<std::u16string>{u"Failed to create config file (" + path + u")\n"};
    if (status != -1 || !logged) std::fprintf(stderr, "status %d, %zu log lines\n", status, lines.size());
    return status == -1 && logged;
}

// Makes the file the child's own, so that only the permission under test can refuse the save.
void give_to_child(const std::string& file) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
    }
}

mode_t mode_of(const std::string& file) {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(FileReplacement, AReadOnlyFileIsNotReplaced) {
    const scratch_dir dir;
    const std::string file = (dir / "config.xml").string();
    write_bytes(file, original);
    give_to_child(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // The directory is writable for the child, so only the file's own permission can refuse it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    EXPECT_TRUE(run_unprivileged([&] { return export_fails_to_save(file); }));
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_EQ(mode_of(file), 0444u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.xml"}));
}

TEST(FileReplacement, ADirectoryWithoutWritePermissionFailsCleanly) {
    const scratch_dir dir;
    const std::string file = (dir / "config.xml").string();
    write_bytes(file, original);
    give_to_child(file);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    EXPECT_TRUE(run_unprivileged([&] { return export_fails_to_save(file); }));
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.xml"}));
}

// Replacing a file owned by someone else would hand it to this process's user; that is refused.
TEST(FileReplacement, AnOwnerThatCannotBeKeptIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another owner";
    const scratch_dir dir;
    const std::string file = (dir / "config.xml").string();
    write_bytes(file, original);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    EXPECT_TRUE(run_unprivileged([&] { return export_fails_to_save(file); }));
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.xml"}));
}

TEST(FileReplacement, OwnerGroupAndPermissionBitsAreKept) {
    for (const mode_t mode : {0600u, 0640u, 0604u, 0666u, 0751u, 02640u}) {
        SCOPED_TRACE(mode);
        const scratch_dir dir;
        const std::string file = (dir / "config.xml").string();
        write_bytes(file, original);
        const bool as_root = geteuid() == 0;
        if (as_root) {
            ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        korvel_double::reset();
        ASSERT_EQ(export_to_config_file(wide_path(file).c_str()), 0);
        EXPECT_NE(read_bytes(file), original);
        EXPECT_EQ(mode_of(file), mode);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, as_root ? nobody : geteuid());
        if (as_root) {
            EXPECT_EQ(info.st_gid, nobody);
        }
    }
}

TEST(FileReplacement, SymbolicLinksAreFollowedAndKept) {
    const scratch_dir dir;
    std::filesystem::create_directory(dir / "real");
    const auto target = dir / "real" / "config.xml";
    write_bytes(target, original);
    std::filesystem::create_symlink("real/config.xml", dir / "link.xml");
    std::filesystem::create_symlink("link.xml", dir / "chain.xml");
    for (const char* name : {"link.xml", "chain.xml"}) {
        SCOPED_TRACE(name);
        write_bytes(target, original);
        korvel_double::reset();
        ASSERT_EQ(export_to_config_file(wide_path(dir / name).c_str()), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
        EXPECT_EQ(std::filesystem::read_symlink(dir / "link.xml"), "real/config.xml");
        EXPECT_EQ(std::filesystem::read_symlink(dir / "chain.xml"), "link.xml");
        const std::string saved = read_bytes(target);
        EXPECT_NE(saved.find("<enabled>0</enabled>"), std::string::npos) << saved;
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"chain.xml", "link.xml", "real"}));
        EXPECT_EQ(entries(dir / "real"), (std::vector<std::string>{"config.xml"}));
    }
}

// Only a regular file is a configuration document: a FIFO is refused without waiting for a writer.
TEST(FileReplacement, OnlyRegularFilesAreRead) {
    const scratch_dir dir;
    const std::string fifo = (dir / "fifo.xml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    korvel_double::reset();
    EXPECT_EQ(export_to_config_file(wide_path(fifo).c_str()), -1);
    EXPECT_EQ(korvel_double::current().log_lines, (std::vector<std::u16string>{u"Cannot load file\n"}));
}

}  // namespace

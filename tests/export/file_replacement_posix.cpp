// The saved file on POSIX: permissions honoured for real (an unprivileged child process when the
// suite runs as root), permission bits and owner kept, symbolic links followed, only the file that
// was loaded ever replaced, and the temporary file nameless until it is complete.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "export/export_document.h"
#include "platform/faults.h"
#include "tests/export/export_support.h"
#include "tests/support/korvel_double.h"
#include "tests/support/unnamed_files_posix.h"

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
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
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
    const bool logged =
        lines == std::vector<std::u16string>{u"Failed to create config file (" + path + u")\n"};
    if (status != -1 || !logged)
        std::fprintf(stderr, "status %d, %zu log lines\n", status, lines.size());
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

// A file this user may not write is refused; one that no one may write is read-only to root too.
TEST(FileReplacement, AReadOnlyFileIsNotReplaced) {
    enum class exporter { unprivileged_owner, unprivileged_other, this_process };
    const struct {
        const char* name;
        mode_t mode;
        exporter who;
    } rows[] = {
        {"no write bit, its unprivileged owner", 0444, exporter::unprivileged_owner},
        {"writable by its owner only, another user", 0644, exporter::unprivileged_other},
        {"no write bit, whoever runs the suite (root in CI)", 0444, exporter::this_process},
        {"readable by its owner only, whoever runs the suite", 0400, exporter::this_process},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.who == exporter::unprivileged_other && geteuid() != 0)
            continue;  // needs another owner
        const scratch_dir dir;
        const std::string file = (dir / "config.xml").string();
        write_bytes(file, original);
        if (row.who == exporter::unprivileged_owner) give_to_child(file);
        ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
        // The directory is writable for the child, so only the file's own permission can refuse it.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        if (row.who == exporter::this_process) {
            EXPECT_TRUE(export_fails_to_save(file));
        } else {
            EXPECT_TRUE(run_unprivileged([&] { return export_fails_to_save(file); }));
        }
        EXPECT_EQ(read_bytes(file), original);
        EXPECT_EQ(mode_of(file), row.mode);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.xml"}));
    }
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

// An unprivileged user gives the new contents a name without the capability root has for it.
TEST(FileReplacement, AnUnprivilegedUserSavesItsOwnFile) {
    const scratch_dir dir;
    const std::string file = (dir / "config.xml").string();
    write_bytes(file, original);
    give_to_child(file);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    EXPECT_TRUE(run_unprivileged([&] {
        korvel_double::reset();
        return export_to_config_file(wide_path(file).c_str()) == 0 &&
               korvel_double::current().log_lines.empty();
    }));
    EXPECT_NE(read_bytes(file).find("<enabled>0</enabled>"), std::string::npos);
    EXPECT_EQ(mode_of(file), 0600u);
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
    EXPECT_EQ(korvel_double::current().log_lines,
              (std::vector<std::u16string>{u"Cannot load file\n"}));
}

// What happens to the names between the load and the save, at the last moment before the rename:
// the file that was loaded is saved, or the save fails; no other file is ever written.
std::function<void()> before_rename;
bool run_before_rename(platform::fault_point point) {
    if (point == platform::fault_point::file_rename && before_rename) {
        before_rename();
        before_rename = nullptr;
    }
    return false;
}

TEST(FileReplacement, OnlyTheFileThatWasLoadedIsSaved) {
    const std::string decoy_bytes = "a root-owned 0600 file that is not XML";
    const struct {
        const char* name;
        void (*change)(const std::filesystem::path& dir);
        const char* saved_at;  // the loaded file, saved; null when the save fails
        const char* decoy_at;  // the other file, untouched
    } rows[] = {
        {"the link is turned to another file",
         [](const std::filesystem::path& dir) {
             std::filesystem::remove(dir / "link.xml");
             std::filesystem::create_symlink("decoy", dir / "link.xml");
         },
         "real/config.xml", "decoy"},
        {"the file's directory is moved",
         [](const std::filesystem::path& dir) {
             std::filesystem::rename(dir / "real", dir / "moved");
         },
         "moved/config.xml", "decoy"},
        {"another file takes the file's name",
         [](const std::filesystem::path& dir) {
             std::filesystem::rename(dir / "decoy", dir / "real" / "config.xml");
         },
         nullptr, "real/config.xml"},
        {"a link to another file takes the file's name",
         [](const std::filesystem::path& dir) {
             std::filesystem::remove(dir / "real" / "config.xml");
             std::filesystem::create_symlink("../decoy", dir / "real" / "config.xml");
         },
         nullptr, "decoy"},
        {"the file is removed",
         [](const std::filesystem::path& dir) {
             std::filesystem::remove(dir / "real" / "config.xml");
         },
         nullptr, "decoy"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const scratch_dir dir;
        std::filesystem::create_directory(dir / "real");
        write_bytes(dir / "real" / "config.xml", original);
        write_bytes(dir / "decoy", decoy_bytes);
        ASSERT_EQ(chmod((dir / "decoy").c_str(), 0600), 0);
        std::filesystem::create_symlink("real/config.xml", dir / "link.xml");
        const std::u16string path = wide_path(dir / "link.xml");
        korvel_double::reset();
        before_rename = [&] { row.change(dir.path()); };
        platform::set_fault_hook(run_before_rename);
        const int status = export_to_config_file(path.c_str());
        platform::set_fault_hook(nullptr);
        if (row.saved_at != nullptr) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(korvel_double::current().log_lines.empty());
            const std::string saved = read_bytes(dir / row.saved_at);
            EXPECT_NE(saved.find("<enabled>0</enabled>"), std::string::npos) << saved;
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(
                korvel_double::current().log_lines,
                (std::vector<std::u16string>{u"Failed to create config file (" + path + u")\n"}));
        }
        EXPECT_EQ(read_bytes(dir / row.decoy_at), decoy_bytes);
        // Nothing is left beside the file's place.
        const auto place = std::filesystem::exists(dir / "moved") ? dir / "moved" : dir / "real";
        for (const auto& name : entries(place)) EXPECT_EQ(name, "config.xml");
    }
}

// The new contents have no name in the directory until they are complete: while they are written,
// flushed and about to be renamed, the directory holds the document alone. Where the file system
// has no unnamed files, an exclusive file of a random name serves, and is gone afterwards whether
// the save succeeds or fails.
platform::fault_point failing_point;
bool unnamed_refused = false;
std::filesystem::path watched_directory;
std::vector<std::vector<std::string>> seen_while_saving;

bool watch_the_save(platform::fault_point point) {
    if (point == platform::fault_point::heap_alloc) return false;
    if (point == platform::fault_point::file_unnamed) return unnamed_refused;
    seen_while_saving.push_back(entries(watched_directory));
    return point == failing_point;
}

TEST(FileReplacement, TheNewContentsHaveNoNameUntilComplete) {
    const struct {
        const char* name;
        bool unnamed_refused;
        platform::fault_point failing;  // heap_alloc: none of the save's steps fails
        std::size_t names_while_saving;
    } rows[] = {
        {"an unnamed file", false, platform::fault_point::heap_alloc, 1},
        {"a named file, saved", true, platform::fault_point::heap_alloc, 2},
        {"a named file, the write fails", true, platform::fault_point::file_write, 2},
        {"a named file, the flush fails", true, platform::fault_point::file_flush, 2},
        {"a named file, the rename fails", true, platform::fault_point::file_rename, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const scratch_dir dir;
        if (!row.unnamed_refused && !offers_unnamed_files(dir.path())) {
            std::printf("skipped \"%s\": the file system has no unnamed files\n", row.name);
            continue;
        }
        const std::string file = (dir / "config.xml").string();
        write_bytes(file, original);
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        unnamed_refused = row.unnamed_refused;
        failing_point = row.failing;
        watched_directory = dir.path();
        seen_while_saving.clear();
        korvel_double::reset();
        platform::set_fault_hook(watch_the_save);
        const int status = export_to_config_file(wide_path(file).c_str());
        platform::set_fault_hook(nullptr);
        const bool saved = row.failing == platform::fault_point::heap_alloc;
        EXPECT_EQ(status, saved ? 0 : -1);
        EXPECT_EQ(read_bytes(file) == original, !saved);
        EXPECT_EQ(mode_of(file), 0640u);
        ASSERT_FALSE(seen_while_saving.empty());
        for (const auto& names : seen_while_saving) EXPECT_EQ(names.size(), row.names_while_saving);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"config.xml"}));
    }
}

}  // namespace

namespace {

// A save removes what an earlier save killed between naming its temporary and the rename left in
// the directory, and nothing else: not a fresh temporary (a save may be under way), not another
// user's, not a name of another form.
TEST(FileReplacement, ASaveRemovesTheLeftoversOfKilledSaves) {
    const scratch_dir dir;
    const std::string file = (dir / "config.xml").string();
    write_bytes(file, original);
    const std::string stale = ".cloudscan-00112233445566778899aabb";
    const std::string fresh = ".cloudscan-ffeeddccbbaa998877665544";
    const std::string other_form = ".cloudscan-0011223344556677";
    const std::string others = ".cloudscan-0123456789abcdef01234567";
    for (const std::string& name : {stale, fresh, other_form, others})
        write_bytes(dir / name, "left\n");
    const struct timespec long_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    for (const std::string& name : {stale, other_form, others})
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), long_ago, 0), 0);
    const bool foreign = geteuid() == 0 && ::chown((dir / others).c_str(), nobody, nobody) == 0;
    korvel_double::reset();
    ASSERT_EQ(export_to_config_file(wide_path(file).c_str()), 0);
    std::vector<std::string> kept = {fresh, other_form, "config.xml"};
    if (foreign) kept.insert(kept.begin() + 1, others);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(dir.path()), kept);
}

}  // namespace

// The registry file as an attacker and an administrator see it: a damaged or strange file fails
// every call instead of looking empty, a link is followed, the owner and mode stay, the
// temporaries can be neither read nor caught by anyone else, and a cached read never hides an
// edit.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/registry/registry_fixture.h"
#include "tests/registry/registry_process.h"

namespace registry_test {
namespace {

namespace fs = std::filesystem;

int32_t set_root_number(const char16_t* name, uint32_t number) {
    return RegSetValueExW(platform::local_machine_key(), name, 0, platform::reg_dword,
                          reinterpret_cast<const uint8_t*>(&number), sizeof number);
}

// The number stored on HKEY_LOCAL_MACHINE as `name`, or the status of the failed query.
std::pair<int32_t, uint32_t> root_number(const char16_t* name) {
    uint32_t number = 0;
    uint32_t size = sizeof number;
    const int32_t status = RegQueryValueExW(platform::local_machine_key(), name, nullptr, nullptr,
                                            reinterpret_cast<uint8_t*>(&number), &size);
    return {status, number};
}

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using RegistryFileKinds = RegistryFile;

// Whatever stands at the registry's path that is not a registry file: every call that needs the
// file fails with 1009, the transaction cannot begin, and nothing is read without end or hangs.
TEST_F(RegistryFileKinds, SomethingOtherThanARegistryFileFailsEveryCall) {
    struct row {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const row rows[] = {
        {"unparsable text", [](const fs::path& at) { write_text(at, "not a registry\n"); }},
        {"a directory", [](const fs::path& at) { fs::create_directory(at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"a link to an endless device",
         [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        fs::remove_all(file);
        entry.make(file);
        key_guard key;
        EXPECT_EQ(RegOpenKeyExW(platform::local_machine_key(), u"software", 0, platform::key_read,
                                &key.key),
                  1009);
        EXPECT_EQ(RegCreateKeyExW(platform::local_machine_key(), u"software", 0, nullptr, 0,
                                  platform::key_write, nullptr, &key.key, nullptr),
                  1009);
        EXPECT_EQ(root_number(u"x").first, 1009);
        EXPECT_EQ(set_root_number(u"x", 1), 1009);
        EXPECT_EQ(registry_begin_transaction(registry_transaction_update), 1009);
        EXPECT_EQ(registry_begin_transaction(registry_transaction_snapshot), 1009);
        EXPECT_EQ(registry_abort_transaction(), 87);  // nothing was left open
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(read_text(file), "not a registry\n");
        }
    }
    EXPECT_TRUE(fs::is_symlink(file));
}

// Every link is followed: the target is replaced and the link stays as it was, with the lock
// beside the target, so that writers through the link and to the target share it.
TEST_F(RegistryFileKinds, ALinkedRegistryFileIsReplacedThroughTheLink) {
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in the directory, its text
        std::string target;
    };
    const row rows[] = {
        {"relative", {{"registry.txt", "real/registry.txt"}}, "real/registry.txt"},
        {"absolute", {{"registry.txt", "@/real/registry.txt"}}, "real/registry.txt"},
        {"a chain",
         {{"registry.txt", "second"}, {"second", "real/registry.txt"}},
         "real/registry.txt"},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        for (const auto& name : names_in(directory)) fs::remove_all(directory / name);
        fs::create_directory(directory / "real");
        for (const auto& [name, text] : entry.links) {
            const std::string resolved =
                text[0] == '@' ? directory.string() + text.substr(1) : text;
            fs::create_symlink(resolved, directory / name);
        }
        for (const bool existing : {false, true}) {
            ASSERT_EQ(set_root_number(u"x", existing ? 2 : 1), 0);
            EXPECT_EQ(root_number(u"x").second, existing ? 2u : 1u);
            EXPECT_NE(read_text(directory / entry.target).find("\"x\"=dword:0000000"),
                      std::string::npos);
            for (const auto& [name, text] : entry.links)
                EXPECT_TRUE(fs::is_symlink(directory / name)) << name;
        }
        EXPECT_EQ(names_in(directory / "real"),
                  (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));
    }
}

TEST_F(RegistryFileKinds, TheOwnerGroupAndModeOfTheFileStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
    struct row {
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const row rows[] = {{65534, 65534, 0640}, {0, 65534, 0660}, {65534, 0, 0600}, {0, 0, 0604}};
    ASSERT_EQ(set_root_number(u"x", 0), 0);
    uint32_t serial = 0;
    for (const auto& entry : rows) {
        SCOPED_TRACE(std::to_string(entry.owner) + ":" + std::to_string(entry.group));
        ASSERT_EQ(::chown(file.c_str(), entry.owner, entry.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), entry.mode), 0);
        ASSERT_EQ(set_root_number(u"x", ++serial), 0);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, entry.owner);
        EXPECT_EQ(info.st_gid, entry.group);
        EXPECT_EQ(info.st_mode & 07777, entry.mode);
        // Only those who may write the registry file may open its lock.
        ASSERT_EQ(::stat((file.string() + ".lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, entry.owner);
        EXPECT_EQ(info.st_mode & 0777, (entry.mode & 0060) == 0060 ? 0660u : 0600u);
    }
}

TEST_F(RegistryFileKinds, ANewFileGetsTheUmasksModeAndThePrivateDirectories) {
    file = directory / "state" / "cloudscan-config" / "registry.txt";
    ::setenv("CLOUDSCAN_REGISTRY", file.c_str(), 1);
    const mode_t saved = ::umask(027);
    ASSERT_EQ(set_root_number(u"x", 1), 0);
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A cached tree never hides an edit, even one of the same size made in place within the same
// tick of the file clock, or one made after the cached version had settled.
TEST_F(RegistryFileKinds, ReadsSeeEveryEditAtOnce) {
    const auto text_with = [](uint32_t number) {
        return "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE]\n\"x\"=dword:0000000" +
               std::to_string(number) + "\n";
    };
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled" : "just written");
        for (uint32_t number = 1; number <= 6; ++number) {
            write_text(file, text_with(number));  // in place: the same inode and size
            if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(120));
            EXPECT_EQ(root_number(u"x"), std::make_pair(0, number));
            EXPECT_EQ(root_number(u"x"), std::make_pair(0, number));
        }
    }
}

using RegistryFileAttacks = Processes;

TEST_F(RegistryFileAttacks, AFileThisUserMayNotReadFailsReadsWith5) {
    if (!share_with_nobody()) GTEST_SKIP() << "needs root and setpriv to run as the user nobody";
    ASSERT_EQ(run({"set", "software\\a", "x", "1"}).exit_code, 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(run({"get", "software\\a", "x"}, as_nobody).out, "status 5\n");
    EXPECT_EQ(run({"open", "software\\a", "20019"}, as_nobody).out, "status 5\n");
}

// An unprivileged watcher in the directory of a 0600 registry file tries to open every temporary
// the moment it appears; none can be read.
TEST_F(RegistryFileAttacks, TheTemporariesOfAPrivateFileAreNeverReadableByOthers) {
    if (!share_with_nobody()) GTEST_SKIP() << "needs root and setpriv to run as the user nobody";
    ASSERT_EQ(set_root_number(u"x", 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const pid_t watcher = start({"watch", shared.string(), "stop"}, as_nobody);
    for (int wait = 0; wait < 1000 && read_text(output(serials[watcher], "out")).empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(read_text(output(serials[watcher], "out")), "watching\n");
    for (uint32_t number = 1; number <= 200; ++number) ASSERT_EQ(set_root_number(u"x", number), 0);
    write_text(shared / "stop", "");
    const outcome watched = finish(watcher);
    ASSERT_EQ(watched.exit_code, 0) << watched.err;
    unsigned seen = 0, opened = 0;
    ASSERT_EQ(std::sscanf(watched.out.c_str(), "watching\nseen %u opened %u", &seen, &opened), 2)
        << watched.out;
    EXPECT_GT(seen, 0u) << "the watcher saw no temporary at all";
    EXPECT_EQ(opened, 0u);
}

// Another user fills a shared (sticky) directory with names a temporary might take, as files
// and as links to a file of theirs: every value is still stored, and their file is untouched.
TEST_F(RegistryFileAttacks, NamesMadeReadyByAnotherUserLoseNoValue) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(directory.c_str(), 01777), 0);
    ASSERT_EQ(set_root_number(u"x", 0), 0);
    const pid_t planter = ::fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const fs::path bait = directory / "bait";
        write_text(bait, "");
        const pid_t next = ::getpid();
        for (int i = 0; i < 400; ++i) {
            // The old predictable names of the next processes, and names of the current form.
            const std::string old_name = file.string() + ".tmp." + std::to_string(next + i / 2) +
                                         "." + std::to_string(i % 2);
            char random_name[17];
            std::snprintf(random_name, sizeof random_name, "%016x", i * 2654435761u);
            const std::string new_name = file.string() + ".tmp." + random_name;
            if (i % 2 == 0) {
                write_text(old_name, "");
                (void)::symlink(bait.c_str(), new_name.c_str());
            } else {
                (void)::symlink(bait.c_str(), old_name.c_str());
                write_text(new_name, "");
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(planter, &status, 0), planter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const outcome many = run({"set-many", "software\\a", "v", "20"});
    EXPECT_EQ(many.exit_code, 0) << many.out;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(run({"get", "software\\a", "v" + std::to_string(i)}).out,
                  std::to_string(i) + "\n");
    EXPECT_EQ(read_text(directory / "bait"), "");
}

}  // namespace
}  // namespace registry_test

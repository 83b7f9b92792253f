// A process's transaction on the registry file: one read, every call on the tree in memory, one
// replacement at commit and none when nothing changed, nothing ever from a snapshot or an abort,
// and the writers of other processes kept waiting until it ends.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/registry/registry_fixture.h"
#include "tests/registry/registry_process.h"

namespace registry_test {
namespace {

int32_t set_number(HKEY key, const char16_t* name, uint32_t number) {
    return RegSetValueExW(key, name, 0, platform::reg_dword,
                          reinterpret_cast<const uint8_t*>(&number), sizeof number);
}

// The number stored as `name` below `path`, or ~0 when it cannot be read.
uint32_t number_of(const char16_t* path, const char16_t* name) {
    key_guard key;
    if (RegOpenKeyExW(platform::local_machine_key(), path, 0, platform::key_read, &key.key) != 0)
        return ~0u;
    uint32_t number = ~0u;
    uint32_t size = sizeof number;
    if (RegQueryValueExW(key.key, name, nullptr, nullptr, reinterpret_cast<uint8_t*>(&number),
                         &size) != 0)
        return ~0u;
    return number;
}

HKEY created(const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(platform::local_machine_key(), path, 0, nullptr, 0,
                              platform::key_read | platform::key_write, nullptr, &key, nullptr),
              0);
    return key;
}

struct stat status_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

using Transactions = Processes;

TEST_F(Transactions, AnUpdateReplacesTheFileOnceAndOnlyWhenSomethingChanged) {
    ASSERT_EQ(run({"set", "software\\a", "kept", "1"}).exit_code, 0);
    const std::string before = read_text(file);
    const ino_t first = status_of(file).st_ino;

    ASSERT_EQ(registry_begin_transaction(registry_transaction_update), 0);
    {
        key_guard key{created(u"software\\a\\b")};
        for (uint32_t i = 0; i < 40; ++i) {
            const std::string name = "v" + std::to_string(i);
            ASSERT_EQ(set_number(key.key, std::u16string(name.begin(), name.end()).c_str(), i), 0);
        }
        EXPECT_EQ(number_of(u"software\\a\\b", u"v9"), 9u);  // this process sees its changes
    }
    EXPECT_EQ(read_text(file), before);  // nobody else does yet
    EXPECT_EQ(run({"get", "software\\a\\b", "v9"}).out, "status 2\n");
    ASSERT_EQ(registry_commit_transaction(), 0);
    EXPECT_NE(status_of(file).st_ino, first);
    EXPECT_EQ(run({"get", "software\\a\\b", "v39"}).out, "39\n");
    EXPECT_EQ(run({"get", "software\\a", "kept"}).out, "1\n");

    // The same values again, and an abort: the file is not touched.
    const struct stat written = status_of(file);
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "nothing changed" : "aborted");
        ASSERT_EQ(registry_begin_transaction(registry_transaction_update), 0);
        key_guard key{created(u"software\\a")};
        ASSERT_EQ(set_number(key.key, u"kept", commit ? 1 : 2), 0);
        EXPECT_EQ(commit ? registry_commit_transaction() : registry_abort_transaction(), 0);
        const struct stat now = status_of(file);
        EXPECT_EQ(now.st_ino, written.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, written.st_mtim.tv_nsec);
        EXPECT_EQ(number_of(u"software\\a", u"kept"), 1u);
    }
}

TEST_F(Transactions, ASnapshotOrScratchIsNeverWrittenAndCreatesNothing) {
    const auto place = directory / "not" / "yet";
    ::setenv("CLOUDSCAN_REGISTRY", (place / "registry.txt").c_str(), 1);
    for (const uint32_t kind : {registry_transaction_snapshot, registry_transaction_scratch}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(registry_begin_transaction(kind), 0);
        {
            key_guard key{created(u"software\\a")};
            ASSERT_EQ(set_number(key.key, u"x", 7), 0);
            EXPECT_EQ(number_of(u"software\\a", u"x"), 7u);
        }
        EXPECT_EQ(registry_commit_transaction(), 5);
        EXPECT_FALSE(std::filesystem::exists(directory / "not"));
        EXPECT_EQ(number_of(u"software\\a", u"x"), ~0u);
    }
}

TEST_F(Transactions, MisuseIsAStatus) {
    EXPECT_EQ(registry_commit_transaction(), 87);
    EXPECT_EQ(registry_abort_transaction(), 87);
    EXPECT_EQ(registry_begin_transaction(7), 87);
    ASSERT_EQ(registry_begin_transaction(registry_transaction_update), 0);
    EXPECT_EQ(registry_begin_transaction(registry_transaction_snapshot), 170);
    EXPECT_EQ(registry_abort_transaction(), 0);
    EXPECT_EQ(registry_abort_transaction(), 87);
}

// Another process's write waits for the transaction and then lands beside its changes; a reader
// meanwhile is not held up and sees the file as it was.
TEST_F(Transactions, OtherWritersWaitForTheEndAndLoseNothing) {
    ASSERT_EQ(run({"set", "software\\a", "theirs", "1"}).exit_code, 0);
    ASSERT_EQ(registry_begin_transaction(registry_transaction_update), 0);
    {
        key_guard key{created(u"software\\a")};
        ASSERT_EQ(set_number(key.key, u"mine", 5), 0);
    }
    const pid_t writer = start({"set", "software\\a", "theirs", "2"});
    EXPECT_EQ(run({"get", "software\\a", "theirs"}).out, "1\n");
    ::usleep(100 * 1000);
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0)
        << "the writer did not wait for the transaction";
    ASSERT_EQ(registry_commit_transaction(), 0);
    EXPECT_EQ(finish(writer).exit_code, 0);
    EXPECT_EQ(number_of(u"software\\a", u"mine"), 5u);
    EXPECT_EQ(number_of(u"software\\a", u"theirs"), 2u);
}

}  // namespace
}  // namespace registry_test

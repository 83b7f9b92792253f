// The registry across processes: what one commits the next reads, concurrent writers lose
// nothing, a file this process may not write refuses write access and keeps its bytes, and a
// broken file is reported and left alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registry/registry_fixture.h"
#include "tests/registry/registry_process.h"

namespace registry_test {
namespace {

TEST_F(Processes, AValueSetByOneProcessIsReadByTheNext) {
    ASSERT_EQ(run({"set", "software\\Halvex", "detect_level", "42"}).exit_code, 0);
    const outcome read = run({"get", "SOFTWARE\\halvex", "Detect_Level"});
    EXPECT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out, "42\n");

    ASSERT_EQ(run({"set", "software\\Halvex", "detect_level", "7"}).exit_code, 0);
    EXPECT_EQ(run({"get", "software\\Halvex", "detect_level"}).out, "7\n");
    EXPECT_EQ(run({"get", "software\\Halvex", "missing"}).exit_code, 2);
}

TEST_F(Processes, ConcurrentWritersLoseNothing) {
    constexpr int writers = 4;
    constexpr uint32_t values_each = 50;
    std::vector<pid_t> pids;
    for (int i = 0; i < writers; ++i)
        pids.push_back(start({"set-many", "software\\shared", "w" + std::to_string(i) + "_",
                              std::to_string(values_each)}));
    for (pid_t pid : pids) {
        const outcome done = finish(pid);
        EXPECT_EQ(done.exit_code, 0) << done.err;
        EXPECT_EQ(done.err, "");
    }
    key_guard key;
    ASSERT_EQ(RegOpenKeyExW(platform::local_machine_key(), u"software\\shared", 0,
                            platform::key_read, &key.key),
              0);
    for (int i = 0; i < writers; ++i) {
        for (uint32_t n = 0; n < values_each; ++n) {
            const std::string name = "w" + std::to_string(i) + "_" + std::to_string(n);
            const std::u16string wide(name.begin(), name.end());
            uint32_t value = ~0u, size = sizeof value;
            EXPECT_EQ(RegQueryValueExW(key.key, wide.c_str(), nullptr, nullptr,
                                       reinterpret_cast<uint8_t*>(&value), &size),
                      0)
                << name;
            EXPECT_EQ(value, n) << name;
        }
    }
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_TRUE(entry.path() == file || entry.path().string() == file.string() + ".lock")
            << entry.path();
}

TEST_F(Processes, ABrokenFileIsReportedAndLeftByteForByte) {
    struct row {
        const char* what;
        const char* text;
        int line;
    };
    const row rows[] = {
        {"not a registry file", "Windows Registry Editor Version 5.00\n", 1},
        {"stray text",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=dword:1\nstray\n", 4},
        {"value before any key", "cloudscan-config registry 1\n\n\"x\"=dword:1\n", 3},
        {"another root", "cloudscan-config registry 1\n[HKEY_CURRENT_USER\\a]\n", 2},
        {"unknown escape",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\\q\"=dword:1\n", 3},
        {"short unit escape",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\\u12\"=dword:1\n", 3},
        {"unterminated name", "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x=dword:1\n",
         3},
        {"bad byte", "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=hex:0g\n", 3},
        {"long dword",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=dword:123456789\n", 3},
        {"empty list item",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=multi_sz:\"\"\n", 3},
        {"unknown type", "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=sz:\"y\"\n",
         3},
        {"raw non-ASCII",
         "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a]\n\"caf\xc3\xa9\"=dword:1\n", 3},
        {"unclosed section", "cloudscan-config registry 1\n[HKEY_LOCAL_MACHINE\\a\n", 2},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        write_text(file, entry.text);
        const std::string where = file.string() + ":" + std::to_string(entry.line) + ": ";

        const outcome write = run({"set", "a", "x", "2"});
        EXPECT_NE(write.exit_code, 0);
        EXPECT_EQ(write.err.rfind(where, 0), 0u) << write.err;
        EXPECT_EQ(std::count(write.err.begin(), write.err.end(), '\n'), 1) << write.err;

        // Readers are refused too: a damaged file never looks like missing values.
        EXPECT_EQ(run({"open", "a", "20019"}).out, "status 1009\n");
        EXPECT_EQ(read_text(file), entry.text);
    }
}

// The broken file is named as the command names files, its controls escaped.
TEST_F(Processes, ABrokenFileIsNamedWithItsControlsEscaped) {
    const std::filesystem::path hostile = directory / "registry\x1B[2J\x07.txt";
    ::setenv("CLOUDSCAN_REGISTRY", hostile.c_str(), 1);
    write_text(hostile, "junk\n");
    EXPECT_EQ(run({"set", "a", "x", "2"}).err,
              directory.string() +
                  "/registry\\x1B[2J\\x07.txt:1: registry file cannot be parsed: not a registry "
                  "file (the first "
                  "line is not \"cloudscan-config registry 1\"); it is left unchanged\n");
}

TEST_F(Processes, AFileThisProcessMayNotWriteRefusesWriteAccessAndKeepsItsBytes) {
    if (!share_with_nobody()) GTEST_SKIP() << "needs root and setpriv to run as the user nobody";
    // Root's 0644 file in a directory nobody may not write.
    ASSERT_EQ(run({"set", "software\\Halvex\\Orvane\\OV_CLOUDSCAN", "detect_level", "3"}).exit_code,
              0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const std::string before = read_text(file);

    const std::string key = "software\\Halvex\\Orvane\\OV_CLOUDSCAN";
    struct row {
        std::vector<std::string> arguments;
        int status;
    };
    const row rows[] = {
        {{"open", key, "2001f"}, 5},  // what the module asks for
        {{"open", key, "20006"}, 5},  // KEY_WRITE
        {{"open", key, "2"}, 5},      // KEY_SET_VALUE alone
        {{"open", key, "4"}, 5},      // KEY_CREATE_SUB_KEY alone
        {{"create", key, "2001f"}, 5},
        {{"create", key + "\\new", "2001f"}, 5},
        {{"create", key + "\\new", "20019"}, 5},  // creating is writing, whatever the mask
        {{"set-root", "x", "1"}, 5},
        {{"open", key, "20019"}, 0},    // KEY_READ
        {{"create", key, "20019"}, 0},  // an existing key, opened for reading
        {{"get", key, "detect_level"}, 0},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.arguments[0] + " " + entry.arguments[1] + " " + entry.arguments[2]);
        const outcome probe = run(entry.arguments, as_nobody);
        EXPECT_EQ(probe.exit_code, entry.status) << probe.err;
    }
    EXPECT_EQ(run({"get", key, "detect_level"}, as_nobody).out, "3\n");
    EXPECT_EQ(read_text(file), before);
}

}  // namespace
}  // namespace registry_test

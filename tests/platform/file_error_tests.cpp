// The file seam says why a read or a replacement failed, in the same kinds on every system.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/support/scratch_directory.h"

namespace {

using platform::error_kind;

TEST(FileErrors, ReadsThatFailSayWhy) {
    const test_support::scratch_directory scratch;
    std::filesystem::create_directory(scratch / "folder");
    const struct {
        std::string path;
        error_kind kind;
    } rows[] = {
        {(scratch / "missing.xml").string(), error_kind::not_found},
        {(scratch / "missing" / "file.xml").string(), error_kind::not_found},
        {(scratch / "folder").string(), error_kind::is_directory},
        {(scratch / std::string(300, 'n')).string(), error_kind::name_too_long},
    };
    for (const auto& row : rows) {
        std::string contents;
        const platform::outcome whole = platform::read_whole_file(row.path.c_str(), contents);
        EXPECT_EQ(whole.kind, row.kind) << row.path;
        EXPECT_NE(whole.system_code, 0) << row.path;
        platform::loaded_file file;
        EXPECT_EQ(file.read(row.path.c_str(), contents).kind, row.kind) << row.path;
    }
}

bool fail_writes(platform::fault_point point) { return point == platform::fault_point::file_write; }

TEST(FileErrors, ReplacementsThatFailSayWhy) {
    const test_support::scratch_directory scratch;
    const std::string path = scratch.write("document.xml", "<r/>\n").string();
    const auto write = [](std::FILE* stream) { return std::fputs("<new/>\n", stream) >= 0; };
    std::string contents;

    platform::loaded_file full_disk;
    ASSERT_TRUE(full_disk.read(path.c_str(), contents));
    platform::set_fault_hook(fail_writes);
    const platform::outcome written = full_disk.replace(write);
    platform::set_fault_hook(nullptr);
    EXPECT_EQ(written.kind, error_kind::no_space);

    platform::loaded_file gone;
    ASSERT_TRUE(gone.read(path.c_str(), contents));
    std::filesystem::remove(path);
    EXPECT_EQ(gone.replace(write).kind, error_kind::not_found);

    EXPECT_EQ(platform::loaded_file().replace(write).kind, error_kind::not_found);
}

// What refuses a replacement is told before anything is written, and the replacement then fails
// with just that; a file nothing stands in the way of is replaced.
TEST(FileErrors, ARefusedReplacementIsToldBeforehand) {
    using reason = platform::replacement_refusal::reason;
    namespace fs = std::filesystem;
    const test_support::scratch_directory scratch;
    const auto write = [](std::FILE* stream) { return std::fputs("<new/>\n", stream) >= 0; };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;  // after the read
        reason why;
    } rows[] = {
        {"writable", [](const fs::path&) {}, reason::none},
        {"read-only", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); },
         reason::read_only},
        {"gone", [](const fs::path& file) { fs::remove(file); }, reason::not_the_file_read},
        {"another file in its place",
         [](const fs::path& file) {
             // Made while the original is still there, so that it cannot take over its identity.
             const fs::path other = file.string() + ".other";
             std::fclose(std::fopen(other.string().c_str(), "w"));
             fs::rename(other, file);
         },
         reason::not_the_file_read},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path file = scratch.write(std::string(row.what) + ".xml", "<r/>\n");
        platform::loaded_file loaded;
        std::string contents;
        ASSERT_TRUE(loaded.read(file.string().c_str(), contents));
        row.change(file);
        const platform::replacement_refusal refusal = loaded.check_replacement();
        EXPECT_EQ(refusal.why, row.why);
        const platform::outcome replaced = loaded.replace(write);
        EXPECT_EQ(replaced.kind, refusal.system.kind);
        if (row.why == reason::none) {
            EXPECT_TRUE(replaced);
        }
        if (fs::exists(file)) fs::permissions(file, fs::perms::owner_all);
    }
    EXPECT_EQ(platform::loaded_file().check_replacement().why, reason::not_the_file_read);
}

}  // namespace

// Exporting processes killed with SIGKILL at random moments: the document is always either the old
// one or the new one, byte for byte, and no temporary file is left with partial contents. The new
// contents are given a name only once complete, immediately before the rename; a kill between
// those two system calls is the only way a temporary file can stay, and it then holds the whole
// new document. Such a leftover is counted and removed, so that each kill is judged on its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"
#include "tests/support/unnamed_files_posix.h"

namespace {

constexpr int kills = 50;

// A document large enough that the export spends a while loading, printing and writing it.
std::string document() {
    std::string text = hardening::export_target_document;
    std::string filler;
    for (int i = 0; i < 5000; ++i) filler += "<item>" + std::to_string(i) + "</item>\n";
    text.insert(text.find("</orvane_configuration>"), "<other>\n" + filler + "</other>\n");
    return text;
}

TEST(KilledExports, LeaveTheOldOrTheNewDocumentAndNoPartialFile) {
    const hardening::scratch_directory scratch;
    if (!offers_unnamed_files(scratch.path()))
        GTEST_SKIP() << "the file system has no unnamed files";
    const std::string original = document();
    const auto file = scratch.write("config.xml", original);
    const std::u16string path = hardening::wide_path(file);

    // The new document, and how long one export takes here.
    korvel_double::reset();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), 0);
    const auto one_export = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
    const std::string exported = hardening::read_file(file);
    ASSERT_NE(exported, original);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Kills land anywhere in the first few exports of a child that exports without end.
    std::uniform_int_distribution<long long> delay(0, 3 * one_export);
    int old_seen = 0;
    int complete_leftovers = 0;
    for (int kill = 0; kill < kills; ++kill) {
        scratch.write("config.xml", original);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                korvel_double::reset();
                ExportToXml(path.c_str(), nullptr, nullptr);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill;

        const std::string now = hardening::read_file(file);
        ASSERT_TRUE(now == original || now == exported)
            << "kill " << kill << ": " << now.size() << " bytes";
        old_seen += now == original ? 1 : 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
            if (entry.path() == file) continue;
            ASSERT_EQ(hardening::read_file(entry.path()), exported)
                << "kill " << kill << " left " << entry.path() << " with partial contents";
            ++complete_leftovers;
            std::filesystem::remove(entry.path());
        }
    }
    std::printf(
        "%d kills (%lld us per export): %d left the old document, %d the new; %d a complete copy "
        "under a temporary name\n",
        kills, static_cast<long long>(one_export), old_seen, kills - old_seen, complete_leftovers);
}

}  // namespace

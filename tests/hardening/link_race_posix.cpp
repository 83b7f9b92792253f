// An attacker's race against the export: a thread turns the symbolic link the export is given back
// and forth between two documents, as fast as it can, while the export loads and saves. Every
// export saves the document it loaded and no other: each file afterwards is either as it was or
// its own content with the new section, never the other document's content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

// Bounds of the run; neither is an expectation.
constexpr int exports = 100;
constexpr auto longest_run = std::chrono::seconds(10);

// A document whose root holds `marker` and enough besides that the export spends a while
// between its load and its save.
std::string document(const std::string& marker) {
    std::string text = "<orvane_configuration><" + marker + "/>";
    for (int i = 0; i < 2000; ++i)
        text += "<item n=\"" + std::to_string(i) + "\">" + marker + "</item>";
    return text + "<cloudscan><enabled>1</enabled></cloudscan></orvane_configuration>";
}

// What the export makes of `original`, exported on its own.
std::string exported(const hardening::scratch_directory& scratch, const std::string& original) {
    const auto file = scratch.write("alone.xml", original);
    korvel_double::reset();
    EXPECT_EQ(ExportToXml(hardening::wide_path(file).c_str(), nullptr, nullptr), 0);
    const std::string saved = hardening::read_file(file);
    std::filesystem::remove(file);
    return saved;
}

TEST(LinkRace, TheExportSavesOnlyTheDocumentItLoaded) {
    const hardening::scratch_directory scratch;
    std::filesystem::create_directory(scratch.path() / "mine");
    std::filesystem::create_directory(scratch.path() / "theirs");
    const std::string mine = document("mine");
    const std::string theirs = document("theirs");
    const std::string mine_saved = exported(scratch, mine);
    const std::string theirs_saved = exported(scratch, theirs);
    ASSERT_NE(mine_saved, mine);
    ASSERT_NE(theirs_saved, theirs);

    const auto mine_file = scratch.write("mine/config.xml", mine);
    const auto theirs_file = scratch.write("theirs/config.xml", theirs);
    const auto link = scratch.path() / "link.xml";
    std::filesystem::create_symlink(mine_file, link);

    // The flip is atomic: a new link is renamed over the old one, so the path always names one of
    // the two documents.
    std::atomic<bool> stop{false};
    std::atomic<long> flips{0};
    std::thread flipper([&] {
        const auto next = scratch.path() / "next.xml";
        for (bool to_theirs = true; !stop.load(); to_theirs = !to_theirs) {
            std::error_code ignored;
            std::filesystem::remove(next, ignored);
            std::filesystem::create_symlink(to_theirs ? theirs_file : mine_file, next, ignored);
            std::filesystem::rename(next, link, ignored);
            ++flips;
        }
    });

    const std::u16string path = hardening::wide_path(link);
    const auto deadline = std::chrono::steady_clock::now() + longest_run;
    int runs = 0;
    int saved_mine = 0;
    int saved_theirs = 0;
    for (; runs < exports && std::chrono::steady_clock::now() < deadline; ++runs) {
        scratch.write("mine/config.xml", mine);
        scratch.write("theirs/config.xml", theirs);
        korvel_double::reset();
        const int32_t status = ExportToXml(path.c_str(), nullptr, nullptr);
        const std::string mine_now = hardening::read_file(mine_file);
        const std::string theirs_now = hardening::read_file(theirs_file);
        // The one loaded is saved whole with its own content; the other is untouched.
        const bool mine_written = mine_now == mine_saved && theirs_now == theirs;
        const bool theirs_written = theirs_now == theirs_saved && mine_now == mine;
        ASSERT_EQ(status, 0) << "run " << runs;
        ASSERT_TRUE(mine_written || theirs_written)
            << "run " << runs << ": a document was saved with content it was not loaded with";
        saved_mine += mine_written ? 1 : 0;
        saved_theirs += theirs_written ? 1 : 0;
    }
    stop = true;
    flipper.join();
    ASSERT_GT(flips.load(), runs) << "the link was turned during the exports";
    std::printf("%d exports, %ld flips: %d saved mine, %d saved theirs\n", runs, flips.load(),
                saved_mine, saved_theirs);
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "mine"))
        EXPECT_EQ(entry.path(), mine_file);
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "theirs"))
        EXPECT_EQ(entry.path(), theirs_file);
}

}  // namespace

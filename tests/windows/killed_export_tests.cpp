// Exporting processes terminated at random moments: the document is always either the old one or
// the new one, byte for byte, and no temporary file is left with partial contents. The system
// deletes the temporary files of a process that dies with its handles. Two instants remain, each
// two calls long: between creating the replacement's file and marking it for deletion (it is
// still empty), and between clearing the mark and the rename (it holds the whole new document).
// A leftover of either kind is counted and removed, so that each kill is judged on its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "tests/windows/windows_support.h"

namespace {

constexpr int kills = 50;

std::string document() {
    std::string text = "<?xml version=\"1.0\" ?>\n<orvane_configuration>\n<other>\n";
    for (int i = 0; i < 5000; ++i) text += "<item>" + std::to_string(i) + "</item>\n";
    return text +
           "</other>\n<cloudscan><enabled>1</enabled></cloudscan>\n</orvane_configuration>\n";
}

// Starts the exporter on `file`; `times` 0 exports until it is killed.
PROCESS_INFORMATION start_exporter(const std::filesystem::path& file, int times) {
    std::wstring command =
        L"\"" + (windows_test::program_directory() / L"export_until_killed.exe").wstring() +
        L"\" \"" + file.wstring() + L"\" " + std::to_wstring(times);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        process.hProcess = nullptr;
    return process;
}

void finish(PROCESS_INFORMATION& process) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

TEST(KilledExports, LeaveTheOldOrTheNewDocumentAndNoPartialFile) {
    const windows_test::scratch_dir dir;
    const auto file = dir / L"config.xml";
    const std::string original = document();
    windows_test::write_bytes(file, original);

    // The new document, as the exporter writes it, and how long one exporter takes to write it.
    const auto started = std::chrono::steady_clock::now();
    PROCESS_INFORMATION once = start_exporter(file, 1);
    ASSERT_NE(once.hProcess, nullptr);
    finish(once);
    const auto one_run = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    const std::string exported = windows_test::read_bytes(file);
    ASSERT_NE(exported, original);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, 2 * one_run);
    int old_seen = 0;
    int empty_leftovers = 0;
    int complete_leftovers = 0;
    for (int kill = 0; kill < kills; ++kill) {
        windows_test::write_bytes(file, original);
        PROCESS_INFORMATION exporter = start_exporter(file, 0);
        ASSERT_NE(exporter.hProcess, nullptr);
        Sleep(static_cast<DWORD>(delay(random)));
        ASSERT_TRUE(TerminateProcess(exporter.hProcess, 9));
        finish(exporter);

        const std::string now = windows_test::read_bytes(file);
        ASSERT_TRUE(now == original || now == exported)
            << "kill " << kill << ": " << now.size() << " bytes";
        old_seen += now == original ? 1 : 0;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path() == file) continue;
            const std::string left = windows_test::read_bytes(entry.path());
            ASSERT_TRUE(left.empty() || left == exported)
                << "kill " << kill << " left " << entry.path().string() << " with partial contents";
            ++(left.empty() ? empty_leftovers : complete_leftovers);
            std::filesystem::remove(entry.path());
        }
    }
    std::printf(
        "%d kills (%lld ms per exporter run): %d left the old document, %d the new; under a "
        "temporary "
        "name %d an empty file, %d a complete copy\n",
        kills, static_cast<long long>(one_run), old_seen, kills - old_seen, empty_leftovers,
        complete_leftovers);
}

}  // namespace

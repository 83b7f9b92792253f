// An export whose write, flush or rename fails at the platform seam: -1, the save's message with
// the path as passed, the original file byte for byte and nothing left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "module/entry_points.h"
#include "platform/faults.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

using platform::fault_point;

fault_point failing_point;
int failing_call = 0;  // which call at that point fails (1 is the first); 0 for every one
int calls_seen = 0;

bool io_hook(fault_point point) {
    if (point != failing_point) return false;
    ++calls_seen;
    return failing_call == 0 || calls_seen == failing_call;
}

class IoFaults : public ::testing::Test {
protected:
    void SetUp() override { korvel_double::reset(); }
    void TearDown() override { platform::set_fault_hook(nullptr); }
    hardening::scratch_directory scratch_;
};

TEST_F(IoFaults, AFailedSaveLeavesTheOriginalByteForByte) {
    struct case_row {
        const char* name;
        fault_point point;
        int call;
    };
    const case_row rows[] = {
        {"the first write", fault_point::file_write, 1},
        {"every write", fault_point::file_write, 0},
        {"the flush", fault_point::file_flush, 0},
        {"the rename", fault_point::file_rename, 0},
    };
    // A large document, so that the save takes several writes.
    std::string original = hardening::export_target_document;
    std::string filler;
    for (int i = 0; i < 4000; ++i) filler += "<item>" + std::to_string(i) + "</item>";
    original.insert(original.find("</orvane_configuration>"), "<other>" + filler + "</other>\n");

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = scratch_.write("config.xml", original);
        const std::u16string path = hardening::wide_path(file);
        korvel_double::reset();
        failing_point = row.point;
        failing_call = row.call;
        calls_seen = 0;
        platform::set_fault_hook(io_hook);
        const int32_t status = ExportToXml(path.c_str(), nullptr, nullptr);
        platform::set_fault_hook(nullptr);

        EXPECT_GE(calls_seen, 1) << "the fault point was reached";
        EXPECT_EQ(status, -1);
        EXPECT_EQ(korvel_double::current().log_lines,
                  std::vector<std::u16string>{u"Failed to create config file (" + path + u")\n"});
        EXPECT_EQ(hardening::read_file(file), original);
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
            if (entry.path().filename() != "registry") ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file is left beside it";
    }
}

TEST_F(IoFaults, ALaterWriteFailureAlsoLeavesTheOriginal) {
    std::string original = hardening::export_target_document;
    std::string filler(200000, 'x');
    original.insert(original.find("</orvane_configuration>"), "<other>" + filler + "</other>\n");
    const auto file = scratch_.write("config.xml", original);
    const std::u16string path = hardening::wide_path(file);
    failing_point = fault_point::file_write;
    failing_call = 3;
    calls_seen = 0;
    platform::set_fault_hook(io_hook);
    const int32_t status = ExportToXml(path.c_str(), nullptr, nullptr);
    platform::set_fault_hook(nullptr);
    ASSERT_GE(calls_seen, 3) << "the save took several writes";
    EXPECT_EQ(status, -1);
    EXPECT_EQ(hardening::read_file(file), original);
}

}  // namespace

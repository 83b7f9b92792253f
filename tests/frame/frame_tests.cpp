// The call frame against doubles of the host library and of the two operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_document.h"
#include "import/import_driver.h"
#include "module/entry_points.h"
#include "settings/log_handle.h"
#include "tests/support/korvel_double.h"

namespace {

// Drives the exported entry points and looks at which operation ran, with which path and log
// handle, and what status came back. The two operations are replaced by recorders that append to
// operations_run and return next_status, while korvel_double notes the host library calls. All of
// this is shared global state, so the fixture resets it before each test, and tests that loop over
// rows reset what they need again.
struct operation_record {
    std::string name;
    std::u16string path;
    void* log_handle;
};
std::vector<operation_record> operations_run;
int next_status = 0;

}  // namespace

// Defined outside the unnamed namespace so that it has external linkage and the entry points'
// calls link to it. The handle is read while the operation runs, because the log is closed again
// by the time a test can look.
int export_to_config_file(const char16_t* config_path) {
    operations_run.push_back({"export", config_path, module_log_handle()});
    return next_status;
}

int import_from_config_file(const char16_t* config_path) {
    operations_run.push_back({"import", config_path, module_log_handle()});
    return next_status;
}

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        korvel_double::reset();
        operations_run.clear();
        next_status = 0;
    }
    const std::vector<std::string>& calls() { return korvel_double::current().calls; }
};

TEST_F(Frame, EachEntryPointOpensRunsAndClosesTheLog) {
    struct case_row {
        const char* entry;
        // The lambdas capture nothing, so they convert to plain function pointers, and entry
        // points with different parameters fit one table.
        int32_t (*call)();
        const char* operation;
    };
    const case_row rows[] = {
        {"ExportToXml", [] { return ExportToXml(u"a.xml", nullptr, nullptr); }, "export"},
        {"ImportFromXml", [] { return ImportFromXml(u"a.xml", u"any", u"text"); }, "import"},
        {"AdvancedOp", [] { return AdvancedOp(u"a.xml", u"export-install", nullptr, nullptr); },
         "export"},
        {"AdvancedOp", [] { return AdvancedOp(u"a.xml", u"install", nullptr, nullptr); }, "import"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        // Each row needs empty records, since the size and call list checks below would otherwise
        // count earlier rows too.
        SetUp();
        EXPECT_EQ(row.call(), 0);
        ASSERT_EQ(operations_run.size(), 1u);
        EXPECT_EQ(operations_run[0].name, row.operation);
        EXPECT_EQ(operations_run[0].path, u"a.xml");
        EXPECT_EQ(operations_run[0].log_handle, korvel_double::current().handle_to_return);
        EXPECT_EQ(calls(), (std::vector<std::string>{"log_initialize", "log_deinitialize"}));
        EXPECT_EQ(module_log_handle(), nullptr) << "no handle stays open between calls";
    }
}

TEST_F(Frame, OnlyTheExactWordExports) {
    // The comparison is exact: case, surrounding spaces and longer or shorter words all matter.
    // Any other word, even an empty one, imports.
    const std::pair<const char16_t*, const char*> rows[] = {
        {u"export-install", "export"},
        {u"EXPORT-INSTALL", "import"},
        {u"export-install ", "import"},
        {u"export", "import"},
        {u"", "import"},
        {u"export-installer", "import"},
        {u"Export-install", "import"},
        {u" export-install", "import"},
    };
    for (const auto& [word, expected] : rows) {
        // Only the operation records are cleared, because this test does not look at the host
        // calls.
        operations_run.clear();
        AdvancedOp(u"a.xml", word, nullptr, nullptr);
        ASSERT_EQ(operations_run.size(), 1u);
        EXPECT_EQ(operations_run[0].name, expected)
            << std::string(word, word + std::char_traits<char16_t>::length(word));
    }
}

TEST_F(Frame, WithoutALogTheOperationStillRunsAndExportTriesTwice) {
    struct case_row {
        int32_t (*call)();
        int initializations;
    };
    const case_row rows[] = {
        {[] { return ExportToXml(u"a.xml", nullptr, nullptr); }, 1},
        {[] { return ImportFromXml(u"a.xml", nullptr, nullptr); }, 1},
        {[] { return AdvancedOp(u"a.xml", u"export-install", nullptr, nullptr); }, 2},
        {[] { return AdvancedOp(u"a.xml", u"import", nullptr, nullptr); }, 1},
    };
    for (const auto& row : rows) {
        SetUp();
        // Makes log_initialize fail by returning null. The frame must carry on, and the operation
        // then sees a null handle.
        korvel_double::current().handle_to_return = nullptr;
        next_status = -1;
        EXPECT_EQ(row.call(), -1);
        EXPECT_EQ(operations_run.size(), 1u);
        EXPECT_EQ(operations_run[0].log_handle, nullptr);
        // Builds a list of that many equal names: 2 for export-install means log_initialize,
        // log_initialize. The second attempt follows only a failed first one, as the same call
        // with a working log opens it once.
        EXPECT_EQ(calls(), std::vector<std::string>(row.initializations, "log_initialize"))
            << "log_deinitialize is never called with a null handle";
    }
}

TEST_F(Frame, AnyStatusBecomesZeroOrMinusOne) {
    // Covers both signs: 7 and -2 each come back as -1, and only 0 stays 0.
    for (int status : {0, -1, 1, 7, -2}) {
        next_status = status;
        EXPECT_EQ(ImportFromXml(u"a.xml", nullptr, nullptr), status == 0 ? 0 : -1);
    }
}

TEST_F(Frame, NullPathOrOperationFailsWithoutRunningAnything) {
    EXPECT_EQ(ExportToXml(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ImportFromXml(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(AdvancedOp(nullptr, u"export-install", nullptr, nullptr), -1);
    // A null operation is refused, unlike an empty one, which imports.
    EXPECT_EQ(AdvancedOp(u"a.xml", nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(operations_run.empty());
    // The arguments are checked before the log is opened, so a refused call leaves no trace in the
    // host library.
    EXPECT_TRUE(calls().empty());
}

}  // namespace

// diff: what an import would change, against the settings as they are, for any account that may
// read them; the registry file is never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/command_runner_posix.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using cli_test::command_result;
using cli_test::parse_json;
using cli_test::read_file;

const fs::path template_example = fs::path(CLOUDSCAN_EXAMPLES_DIR) / "template.xml";

const char baseline[] = R"(<?xml version="1.0"?>
<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>
  <detect_level>4</detect_level><response_timeout>90</response_timeout>
  <remediation><action>alert</action></remediation>
  <exceptions><exclude_files_and_folders>1</exclude_files_and_folders>
    <folders><folder>D:\Build\</folder><folder>C:\Data\</folder></folders></exceptions>
</cloudscan></orvane_configuration>
)";

const char drifted[] = R"(<?xml version="1.0"?>
<orvane_configuration><orvane_version>6.0.0</orvane_version><cloudscan>
  <detect_level>2</detect_level></cloudscan></orvane_configuration>
)";

class Diff : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(scratch.path(), fs::perms(0755));  // nobody may look, not write
        registry = scratch / "registry.txt";
        runner = std::make_unique<cli_test::command_runner>(scratch / "sandbox");
        ASSERT_EQ(
            cli(*runner, {"import", "--quiet", scratch.write("baseline.xml", baseline).string()})
                .status,
            0);
    }

    command_result cli(cli_test::command_runner& who, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registry.string()});
        return who.run(arguments);
    }

    test_support::scratch_directory scratch;
    fs::path registry;
    std::unique_ptr<cli_test::command_runner> runner;
};

// The machine's own export is its baseline: diff finds nothing in it, and what another document
// would change it reports as the dry run does, with the same status, leaving the file alone.
TEST_F(Diff, ReportsWhatAnImportWouldChangeAndNothingAfterAnExport) {
    const fs::path exported = scratch / "exported.xml";
    fs::copy_file(template_example, exported);
    ASSERT_EQ(cli(*runner, {"export", exported.string()}).status, 0);
    const std::string stored = read_file(registry);
    const fs::path other = scratch.write("drifted.xml", drifted);
    struct row {
        fs::path document;
        int status;
        const char* report;
    };
    for (const row& entry :
         {row{exported, 0, "Nothing would change"}, row{other, 3, "detect_level: 4 -> 2"}}) {
        SCOPED_TRACE(entry.document);
        const command_result text = cli(*runner, {"diff", entry.document.string()});
        EXPECT_EQ(text.status, entry.status) << text.err;
        EXPECT_NE(text.out.find(entry.report), std::string::npos) << text.out;
        EXPECT_EQ(text.out, cli(*runner, {"import", "--dry-run", entry.document.string()}).out);
        const command_result json = cli(*runner, {"diff", "--json", entry.document.string()});
        EXPECT_EQ(json.status, entry.status) << json.err;
        EXPECT_EQ(parse_json(json.out)["changed"].boolean, entry.status == 3) << json.out;
        EXPECT_EQ(read_file(registry), stored);
    }
}

// An account that may read the registry file but not write it, nor the directory it lies in:
// diff gives it the answer the dry run refuses it, and fails only on what it cannot read.
TEST_F(Diff, AnAccountThatMayOnlyReadGetsItsAnswer) {
    if (::geteuid() != 0 || std::system("command -v setpriv > /dev/null") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as nobody";
    // Installed into the scratch directory, which nobody may reach wherever the build tree is.
    const fs::path prefix = scratch / "prefix";
    const std::string install = std::string("\"") + CLOUDSCAN_CMAKE_COMMAND + "\" --install \"" +
                                CLOUDSCAN_BINARY_DIR + "\" --prefix \"" + prefix.string() +
                                "\" > \"" + (scratch / "install.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << read_file(scratch / "install.log");
    cli_test::command_runner nobody(
        scratch / "nobody", prefix / "bin" / "cloudscan-config",
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    for (const fs::path& own : {nobody.state_home(), nobody.temporary()})
        fs::permissions(own, fs::perms::all);
    fs::permissions(registry, fs::perms(0644));
    const std::string stored = read_file(registry);
    const fs::path other = scratch.write("drifted.xml", drifted);
    const fs::path hidden = scratch.write("hidden.xml", drifted);
    fs::permissions(hidden, fs::perms(0600));

    const command_result diff = cli(nobody, {"diff", "--json", other.string()});
    EXPECT_EQ(diff.status, 3) << diff.err;
    const auto report = parse_json(diff.out);
    EXPECT_TRUE(report["changed"].boolean) << diff.out;
    EXPECT_EQ(report["changes"].items.at(0)["setting"].text, "detect_level") << diff.out;
    EXPECT_EQ(read_file(registry), stored);

    struct row {
        std::vector<std::string> arguments;
        const char* cause;
    };
    for (const row& entry :
         {row{{"import", "--dry-run", "--json", other.string()}, "is not writable by this user"},
          row{{"diff", hidden.string()}, "not readable"}}) {
        SCOPED_TRACE(entry.arguments.front());
        const command_result refused = cli(nobody, entry.arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(entry.cause), std::string::npos) << refused.err;
    }
    EXPECT_EQ(read_file(registry), stored);
}

}  // namespace

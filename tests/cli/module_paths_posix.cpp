// Where the command looks for the module: its paths are put together as strings, and must read as
// std::filesystem's lexically normal forms of the same steps, which --version and the messages
// print.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/cli/module_loader.h"

namespace {

namespace fs = std::filesystem;

TEST(ModulePaths, ReadAsTheLexicallyNormalPath) {
    const char* const directories[] = {"/usr/bin",     "/",   "/opt/a b/bin", "/x/./y",
                                       "relative/bin", "bin", "//usr//bin/"};
    const char* const steps[] = {"../lib",       ".",      "../lib/cloudscan-config",
                                 "../../../lib", "..",     "./sub/../lib",
                                 "a//b/",        "../..x", "."};
    for (const char* directory : directories) {
        for (const char* relative : steps) {
            SCOPED_TRACE(std::string(directory) + " + " + relative);
            const std::string expected =
                (fs::path(directory) / relative / "libcloudscan_config.so").lexically_normal();
            EXPECT_EQ(cli::system_loader::file_path(directory, relative, "libcloudscan_config.so"),
                      expected);
        }
    }
}

TEST(ModulePaths, OnlyARegularFileIsTheModule) {
    EXPECT_TRUE(cli::system_loader::is_regular_file("/proc/self/exe"));  // followed to the file
    EXPECT_FALSE(cli::system_loader::is_regular_file("/"));
    EXPECT_FALSE(cli::system_loader::is_regular_file("/no/such/file"));
}

TEST(ModulePaths, TheExecutableDirectoryIsWhereTheTestRuns) {
    EXPECT_EQ(cli::system_loader::executable_directory(),
              fs::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace

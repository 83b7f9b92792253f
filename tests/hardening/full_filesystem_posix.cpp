// An export onto a file system that is full: the save fails with its message, and the original
// file is left byte for byte with nothing beside it. A child process mounts a small tmpfs in a
// mount namespace of its own (CI runs as root) and exports there.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

enum child_status {
    passed = 0,
    no_namespace = 20,
    wrong_status,
    wrong_log,
    file_changed,
    file_left
};

int export_onto_full_file_system(const std::filesystem::path& mount_point,
                                 const std::string& original) {
    if (::unshare(CLONE_NEWNS) != 0) return no_namespace;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no_namespace;
    // Room for the original and less than half a copy more.
    const std::string size = "size=" + std::to_string(original.size() + original.size() / 3 + 8192);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, size.c_str()) != 0) return no_namespace;
    hardening::scratch_directory scratch(mount_point);
    const auto file = scratch.write("config.xml", original);
    if (hardening::read_file(file) != original) return no_namespace;  // did not even fit
    const std::u16string path = hardening::wide_path(file);
    korvel_double::reset();
    if (ExportToXml(path.c_str(), nullptr, nullptr) != -1) return wrong_status;
    if (korvel_double::current().log_lines !=
        std::vector<std::u16string>{u"Failed to create config file (" + path + u")\n"})
        return wrong_log;
    if (hardening::read_file(file) != original) return file_changed;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        if (entry.path() != file) return file_left;
    return passed;
}

TEST(FullFileSystem, AnExportThatCannotBeWrittenLeavesTheOriginal) {
    hardening::scratch_directory outside;
    const auto mount_point = outside.path() / "small";
    std::filesystem::create_directories(mount_point);
    std::string original = hardening::export_target_document;
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "<item>" + std::to_string(i) + "</item>\n";
    original.insert(original.find("</orvane_configuration>"), "<other>\n" + filler + "</other>\n");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(export_onto_full_file_system(mount_point, original));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == no_namespace)
        GTEST_SKIP() << "no mount namespace for a small tmpfs (not root?)";
    EXPECT_EQ(WEXITSTATUS(status), passed)
        << "20 no namespace, 21 status, 22 log, 23 file changed, 24 file left";
}

}  // namespace

// A registry that the process may read but not write: the settings key can be neither opened nor
// created with write access, so the import reads, writes and stores nothing, logs the key and
// fails. Root may write any file, so the import runs in a child process as the user nobody.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "import/registry_key.h"
#include "module/entry_points.h"
#include "platform/registry.h"
#include "tests/import/import_fixture.h"

namespace import_test {
namespace {

constexpr uid_t nobody = 65534;

std::string contents_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum child_result : int {
    passed = 0,
    could_not_become_nobody = 10,
    import_succeeded,
    host_library_called,
    wrong_log_line,
    read_only_open_refused,
    writable_open_granted,
    create_granted,
};

int import_as_nobody(const std::filesystem::path& document) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        return could_not_become_nobody;
    korvel_double::reset();
    if (ImportFromXml(document.u16string().c_str(), nullptr, nullptr) != -1)
        return import_succeeded;
    if (korvel_double::current().calls !=
        std::vector<std::string>{"log_initialize", "log_debug_fmt", "log_deinitialize"})
        return host_library_called;
    if (korvel_double::current().log_lines !=
        std::vector<std::u16string>{
            u"Failed to open registry key (software\\Halvex\\Orvane\\OV_CLOUDSCAN)\n"})
        return wrong_log_line;
    // Reading is still allowed, so only the write access of the import is refused.
    HKEY reader = nullptr;
    if (platform::reg_open_key(platform::local_machine_key(), settings_key, platform::key_read,
                               &reader) != platform::status::success)
        return read_only_open_refused;
    platform::reg_close_key(reader);
    CRegistry writer;
    if (writer.OpenKey(settings_key)) return writable_open_granted;
    if (writer.CreateKey(settings_key)) return create_granted;
    return passed;
}

class RegistryAccess : public ImportTest {};

TEST_F(RegistryAccess, UnwritableRegistryFailsTheImportAndLeavesEverythingUntouched) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
    preset_enabled_value(7);
    const auto document = write_document(
        "<orvane_version>6.0.0</orvane_version><cloudscan><enabled>1</enabled>"
        "<detect_level>5</detect_level></cloudscan>");
    namespace fs = std::filesystem;
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    for (const auto& entry : fs::directory_iterator(directory_))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    const std::string registry_before = contents_of(registry_file_);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) ::_exit(import_as_nobody(document));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), passed);

    EXPECT_EQ(contents_of(registry_file_), registry_before);
    EXPECT_EQ(enabled_value(), 7u);
}

}  // namespace
}  // namespace import_test

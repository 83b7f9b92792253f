// The Windows file backend: the file read is the file replaced, through a temporary file beside it
// that is deleted with its handle until it is renamed over the original; any failure leaves the
// original byte for byte and nothing beside it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/windows/windows_support.h"

namespace {

using platform::fault_point;

const std::string original = "<r>\r\n  <old/>\r\n</r>\r\n";

bool write_new(std::FILE* stream) { return std::fputs("<r>\n  <new/>\n</r>\n", stream) >= 0; }

// Reads the file, as the export loads it, and replaces what was read.
bool read_and_replace(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    platform::loaded_file file;
    std::string contents;
    return file.read(path.c_str(), contents) && file.replace(write);
}

class FileReplacement : public ::testing::Test {
protected:
    void SetUp() override { windows_test::write_bytes(file_, original); }
    void TearDown() override {
        platform::set_fault_hook(nullptr);
        SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::size_t entries() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) {
            (void)entry;
            ++count;
        }
        return count;
    }
    std::string path() const { return file_.string(); }

    windows_test::scratch_dir dir_;
    std::filesystem::path file_ = dir_ / L"config.xml";
};

TEST_F(FileReplacement, ReplacesInTextModeAndLeavesNothingBeside) {
    ASSERT_TRUE(read_and_replace(path(), write_new));
    EXPECT_EQ(windows_test::read_bytes(file_), "<r>\r\n  <new/>\r\n</r>\r\n")
        << "as TinyXML's SaveFile writes";
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileReplacement, AnyFailureKeepsTheOriginal) {
    static fault_point failing;
    const struct {
        const char* name;
        bool fault;
        fault_point point;
    } rows[] = {
        {"write", true, fault_point::file_write},
        {"flush", true, fault_point::file_flush},
        {"rename", true, fault_point::file_rename},
        {"writer gives up", false, fault_point::file_write},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        failing = row.point;
        const platform::fault_hook hook = [](fault_point point) { return point == failing; };
        platform::set_fault_hook(row.fault ? hook : nullptr);
        const bool replaced = read_and_replace(
            path(), [&](std::FILE* stream) { return write_new(stream) && row.fault; });
        platform::set_fault_hook(nullptr);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(windows_test::read_bytes(file_), original);
        EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
    }
}

TEST_F(FileReplacement, RefusesWhatItMayNotOrCannotReplace) {
    ASSERT_TRUE(SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(read_and_replace(path(), write_new)) << "a read-only file";
    EXPECT_EQ(windows_test::read_bytes(file_), original);

    const auto missing = dir_ / L"missing.xml";
    EXPECT_FALSE(read_and_replace(missing.string(), write_new));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "never creates a file";

    EXPECT_FALSE(read_and_replace(file_.parent_path().string(), write_new)) << "a directory";
    EXPECT_EQ(entries(), 1u);
}

// A process that dies in the middle of a replacement leaves the original and nothing beside it:
// the system deletes its temporary files with its handles.
TEST_F(FileReplacement, ATemporaryFileDiesWithItsProcess) {
    for (const wchar_t* step : {L"write", L"flush", L"rename"}) {
        SCOPED_TRACE(std::filesystem::path(step).string());
        std::wstring command =
            L"\"" + (windows_test::program_directory() / L"die_while_replacing.exe").wstring() +
            L"\" \"" + file_.wstring() + L"\" " + step;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process));
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(status, 9u) << "died at the step";
        EXPECT_EQ(windows_test::read_bytes(file_), original);
        EXPECT_EQ(entries(), 1u);
    }
}

// Another file put in the document's place after it was read is never saved over: between the read
// and the save, or just before the rename.
TEST_F(FileReplacement, AFileThatTookTheNamesPlaceIsNotSavedOver) {
    static std::filesystem::path swap_from;
    static std::filesystem::path swap_to;
    const platform::fault_hook swap_before_rename = [](fault_point point) {
        if (point == fault_point::file_rename)
            MoveFileExW(swap_from.c_str(), swap_to.c_str(), MOVEFILE_REPLACE_EXISTING);
        return false;
    };
    const std::string other = "<other/>";
    for (const bool at_the_last_moment : {false, true}) {
        SCOPED_TRACE(at_the_last_moment ? "just before the rename"
                                        : "between the read and the save");
        windows_test::write_bytes(file_, original);
        swap_from = dir_ / L"other.xml";
        swap_to = file_;
        windows_test::write_bytes(swap_from, other);
        platform::loaded_file file;
        std::string contents;
        ASSERT_TRUE(file.read(path().c_str(), contents));
        EXPECT_EQ(contents, original);
        if (at_the_last_moment) {
            platform::set_fault_hook(swap_before_rename);
        } else {
            ASSERT_TRUE(MoveFileExW(swap_from.c_str(), swap_to.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        EXPECT_FALSE(file.replace(write_new));
        platform::set_fault_hook(nullptr);
        EXPECT_EQ(windows_test::read_bytes(file_), other);
        EXPECT_EQ(entries(), 1u);
    }
}

// Between the load and the save, the document's directory stays where it is: the names the save
// uses are taken from it.
TEST_F(FileReplacement, TheDirectoryCannotMoveBetweenTheReadAndTheSave) {
    const auto directory = dir_ / L"documents";
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    const auto document = directory / L"config.xml";
    windows_test::write_bytes(document, original);
    platform::loaded_file file;
    std::string contents;
    ASSERT_TRUE(file.read(document.string().c_str(), contents));
    EXPECT_FALSE(MoveFileW(directory.c_str(), (dir_ / L"moved").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(file.replace(write_new));
    EXPECT_EQ(windows_test::read_bytes(document), "<r>\r\n  <new/>\r\n</r>\r\n");
}

// The replacement takes over the original's access rules (its explicit entry and what it inherits),
// as the POSIX side keeps the mode.
TEST_F(FileReplacement, KeepsTheOriginalsAccessRules) {
    PSID everyone = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    ASSERT_TRUE(
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE | DELETE;
    access.grfAccessMode = SET_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring name = file_.wstring();
    ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(acl);
    FreeSid(everyone);

    PACL before = nullptr;
    PSECURITY_DESCRIPTOR before_descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &before, nullptr, &before_descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string before_acl(reinterpret_cast<const char*>(before), before->AclSize);
    LocalFree(before_descriptor);
    ASSERT_TRUE(read_and_replace(path(), write_new));
    PACL kept = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &kept, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept), kept->AclSize), before_acl);
    LocalFree(descriptor);
}

TEST_F(FileReplacement, ReadsWholeFilesByteForByte) {
    std::string contents;
    ASSERT_TRUE(platform::read_whole_file(path().c_str(), contents));
    EXPECT_EQ(contents, original) << "no newline translation";
    EXPECT_FALSE(platform::read_whole_file((dir_ / L"missing.xml").string().c_str(), contents));
    EXPECT_FALSE(platform::read_whole_file(file_.parent_path().string().c_str(), contents));
}

}  // namespace

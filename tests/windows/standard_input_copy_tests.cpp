// "-" on Windows: the copy of standard input lies in a directory that only this user and the
// system may open, whatever the temporary folder would hand down, and what a terminated command
// left there the next copy removes.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cli/standard_streams.h"
#include "tests/windows/windows_support.h"

namespace {

namespace fs = std::filesystem;

const char document[] =
    "<?xml version=\"1.0\"?>\n<orvane_configuration><orvane_version>6.0.0</orvane_version>"
    "<cloudscan><detect_level>5</detect_level></cloudscan></orvane_configuration>\n";

// The string is built from the returned length, which leaves out the terminator. A failed call
// returns 0 and gives an empty path, on which the iterator in copies() throws.
fs::path temporary_folder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return fs::path(std::wstring(path, length));
}

std::set<fs::path> copies() {
    std::set<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary_folder()))
        if (entry.path().filename().wstring().rfind(L"cloudscan-config-", 0) == 0)
            found.insert(entry.path());
    return found;
}

// The system allocates the text, so it is copied before LocalFree gives it back. "?" stands for a
// failed conversion; no SID is written that way.
std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    const std::wstring copy = text;
    LocalFree(text);
    return copy;
}

std::wstring this_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"?";
    DWORD size = 0;
    // Called without a buffer, this fails on purpose and only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    // The SID that TOKEN_USER points to lies in the same buffer, so its text is made while `user`
    // lives.
    return read ? sid_text(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : L"?";
}

// This process's standard input, while the object lives: a pipe that holds `text` and ends.
class piped_standard_input {
public:
    // The text is written before anything reads, so it must fit in the pipe's buffer or WriteFile
    // would wait for good. Closing the writer here lets the reader meet the end of input after the
    // last byte. If no pipe can be made, standard input stays as it was.
    explicit piped_standard_input(const std::string& text)
        : before_(GetStdHandle(STD_INPUT_HANDLE)) {
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader_, &writer, nullptr, 0)) return;
        DWORD written = 0;
        WriteFile(writer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(writer);
        SetStdHandle(STD_INPUT_HANDLE, reader_);
    }
    ~piped_standard_input() {
        SetStdHandle(STD_INPUT_HANDLE, before_);
        if (reader_ != nullptr) CloseHandle(reader_);
    }
    piped_standard_input(const piped_standard_input&) = delete;
    piped_standard_input& operator=(const piped_standard_input&) = delete;

private:
    HANDLE before_;
    HANDLE reader_ = nullptr;
};

std::unique_ptr<cli::command_document> copy_of(const std::string& text, std::string& error) {
    const piped_standard_input input(text);
    return cli::command_document::open(cli::standard_stream_operand, error);
}

// cloudscan-config.exe check - on a pipe that this side keeps open, so that the command waits
// with its copy made; `copy` is its directory, once it is there.
struct reading_command {
    PROCESS_INFORMATION process{};
    HANDLE writer = nullptr;
    fs::path copy;

    reading_command() {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE reader = nullptr;
        if (!CreatePipe(&reader, &writer, &inherited, 0)) return;
        // Both ends were made inheritable. A writer inherited by the command would keep its own
        // input open, and it would not see the end when finish() closes this one.
        SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        // An unfinished document: the command gets four bytes and then waits for more.
        WriteFile(writer, "<orv", 4, &written, nullptr);
        const HANDLE nowhere =
            CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                        OPEN_EXISTING, 0, nullptr);
        std::wstring command =
            L"\"" + (windows_test::program_directory() / L"cloudscan-config.exe").wstring() +
            L"\" check -";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = reader;
        startup.hStdOutput = startup.hStdError = nowhere;
        // Taken before the start, so that a directory already there, such as the one left by a
        // terminated command, is not mistaken for the new one.
        const std::set<fs::path> before = copies();
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &process);
        CloseHandle(reader);
        CloseHandle(nowhere);
        if (!started) return;
        CloseHandle(process.hThread);
        // Up to 1000 rounds with 20 ms between them, about 20 seconds. A directory counts only
        // once stdin.xml is in it. If none turns up, `copy` stays empty, which the tests assert
        // on.
        for (int tries = 0; tries < 1000 && copy.empty(); ++tries) {
            for (const fs::path& entry : copies())
                if (before.count(entry) == 0 && fs::exists(entry / "stdin.xml")) copy = entry;
            if (copy.empty()) Sleep(20);
        }
    }
    ~reading_command() {
        // Does nothing after finish(), which leaves both handles null. A process the test has
        // terminated itself still has its handle closed here.
        if (writer != nullptr) CloseHandle(writer);
        if (process.hProcess != nullptr) {
            TerminateProcess(process.hProcess, 9);
            CloseHandle(process.hProcess);
        }
    }
    reading_command(const reading_command&) = delete;
    reading_command& operator=(const reading_command&) = delete;

    // Ends its input and waits for its exit status.
    DWORD finish() {
        // This must come before the wait: the command reads until its input ends, and the wait has
        // no time limit.
        CloseHandle(writer);
        writer = nullptr;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        process.hProcess = nullptr;
        return status;
    }
};

// The directory and the file in it grant full access to this user and the system alone, are
// owned by the user and take nothing of what the temporary folder hands down.
TEST(StandardInputCopy, OnlyThisUserAndTheSystemMayOpenIt) {
    std::string error;
    std::unique_ptr<cli::command_document> copy = copy_of(document, error);
    ASSERT_TRUE(copy) << error;
    const fs::path file = fs::u8path(copy->path());
    EXPECT_EQ(windows_test::read_bytes(file), document);
    const std::set<std::wstring> allowed = {this_user(), L"S-1-5-18"};
    for (const fs::path& object : {file.parent_path(), file}) {
        SCOPED_TRACE(object.string());
        PSID owner = nullptr;
        PACL acl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(object.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &acl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // A null DACL would let everyone in, and has no AceCount to read.
        ASSERT_NE(acl, nullptr);
        std::set<std::wstring> granted;
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            void* entry = nullptr;
            ASSERT_TRUE(GetAce(acl, i, &entry));
            const auto* allowed_entry = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            EXPECT_EQ(allowed_entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(allowed_entry->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
            // The SID is stored in the entry itself, starting at SidStart, so the address of that
            // field is the SID.
            granted.insert(sid_text(const_cast<DWORD*>(&allowed_entry->SidStart)));
        }
        // The set alone would hide a repeated entry: three entries for two SIDs would still equal
        // `allowed`.
        EXPECT_EQ(acl->AceCount, 2u);
        EXPECT_EQ(granted, allowed);
        EXPECT_EQ(sid_text(owner), this_user());
        // Wine keeps no descriptor of a file; it makes one from the Unix mode (WineQuirk).
        if (!windows_test::running_under_wine()) {
            SECURITY_DESCRIPTOR_CONTROL control = 0;
            DWORD revision = 0;
            ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
            EXPECT_NE(control & SE_DACL_PROTECTED, 0);
        }
        // `owner` and `acl` point into the descriptor, so it is freed only after their last use.
        LocalFree(descriptor);
    }
    copy.reset();
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// A terminated command's copy stays until the next command copies standard input, which removes
// it; the copy of a command still running stays, however long untouched.
TEST(StandardInputCopy, TheNextCopyRemovesWhatATerminatedCommandLeft) {
    reading_command terminated;
    ASSERT_FALSE(terminated.copy.empty());
    ASSERT_TRUE(TerminateProcess(terminated.process.hProcess, 9));
    // TerminateProcess returns before the process has ended; the wait makes sure that it is gone
    // and its handles closed before the next step.
    WaitForSingleObject(terminated.process.hProcess, INFINITE);
    ASSERT_TRUE(fs::exists(terminated.copy / "stdin.xml"));

    reading_command running;
    ASSERT_FALSE(running.copy.empty());
    {
        const HANDLE directory =
            CreateFileW(running.copy.c_str(), FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(directory, INVALID_HANDLE_VALUE);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
        // File times count units of 100 ns: 3 * 3600 s * 10,000,000 is 108,000,000,000 units,
        // three hours. The 64-bit subtraction carries the borrow between the two halves.
        ticks.QuadPart -= 3ULL * 3600 * 10'000'000;
        const FILETIME hours_ago{ticks.LowPart, ticks.HighPart};
        EXPECT_TRUE(SetFileTime(directory, nullptr, nullptr, &hours_ago));
        CloseHandle(directory);
    }

    std::string error;
    std::unique_ptr<cli::command_document> next = copy_of(document, error);
    ASSERT_TRUE(next) << error;
    EXPECT_FALSE(fs::exists(terminated.copy));
    EXPECT_TRUE(fs::exists(running.copy / "stdin.xml"));
    // The input ends after "<orv", and for this broken document the test expects exit status 5.
    // Having ended by itself, the command must also have removed its own directory.
    EXPECT_EQ(running.finish(), 5u);
    EXPECT_FALSE(fs::exists(running.copy));
}

}  // namespace

// Standard input as a file of the command's own: a new directory below this user's temporary
// folder (GetTempPathW) with access rules of its own, which only this user and the system may
// open, holding one file made for this command alone. Whatever the module leaves in the directory
// goes with it when the command ends; what a terminated command left, the next command that makes
// a copy removes.
#include <windows.h>

#include <aclapi.h>

#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/cli/copy_directory_name.h"
#include "host/cli/standard_stream_messages.h"
#include "host/cli/standard_streams.h"
#include "host/cli/utf16.h"

namespace cli {
namespace {

constexpr wchar_t copy_name[] = L"stdin.xml";
constexpr char standard_input_name[] = "<stdin>";

std::string utf8(const std::wstring& text) {
    return to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string error_words(DWORD error) { return "status " + std::to_string(error); }

class handle {
public:
    explicit handle(HANDLE h) : h_(h) {}
    ~handle() {
        if (valid()) CloseHandle(h_);
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// A search of FindFirstFileExW, closed with the object.
class search {
public:
    explicit search(HANDLE h) : h_(h) {}
    ~search() {
        if (valid()) FindClose(h_);
    }
    search(const search&) = delete;
    search& operator=(const search&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// The access rules of the copy's directory: owned by this user (the process token's), full access
// for this user and SYSTEM alone, handed down to what is made inside, and none of what the
// temporary folder would hand down.
class private_access {
public:
    private_access() = default;
    private_access(const private_access&) = delete;
    private_access& operator=(const private_access&) = delete;

    // False, with the system's error, when the token cannot be read or the rules not be built.
    bool build() {
        HANDLE token_handle = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_handle)) return false;
        const handle token(token_handle);
        DWORD size = 0;
        if (!GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        token_user_.resize(size);
        if (!GetTokenInformation(token.get(), TokenUser, token_user_.data(), size, &size))
            return false;
        DWORD system_size = sizeof system_;
        if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &system_size)) return false;
        const DWORD entry_size = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
        const DWORD acl_size =
            sizeof(ACL) + 2 * entry_size + GetLengthSid(user()) + GetLengthSid(system_);
        acl_.resize(acl_size);
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        constexpr DWORD handed_down = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, handed_down, FILE_ALL_ACCESS, user()) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, handed_down, FILE_ALL_ACCESS, system_) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorOwner(&descriptor_, user(), FALSE) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return false;
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return true;
    }

    PSID user() const { return reinterpret_cast<const TOKEN_USER*>(token_user_.data())->User.Sid; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<BYTE> token_user_;  // a TOKEN_USER
    alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

bool owned_by(HANDLE object, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same = owner != nullptr && EqualSid(owner, user);
    LocalFree(descriptor);
    return same;
}

// A process this user may not ask about counts as running.
bool process_running(unsigned long id) {
    const HANDLE opened =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (opened == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const handle process(opened);
    DWORD code = 0;
    return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

bool untouched_for_long(const FILETIME& changed) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart;
    };
    constexpr ULONGLONG ticks_a_second = 10'000'000;
    return ticks(now) > ticks(changed) &&
           ticks(now) - ticks(changed) > copy_directory::leftover_age_seconds * ticks_a_second;
}

// Deletes the files in the directory `directory` (opened for listing) at `path` (with its trailing
// backslash), listed through the handle: the system's own search of a path would not share the
// deletion a later command's handle asks for. The module reads and writes only plain files
// there; a link goes, not what it leads to.
void remove_files_in(HANDLE directory, const std::wstring& path) {
    alignas(LONGLONG) BYTE block[16384];
    FILE_INFO_BY_HANDLE_CLASS listing = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(directory, listing, block, sizeof block)) {
        listing = FileIdBothDirectoryInfo;
        for (const BYTE* at = block;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                DeleteFileW((path + name).c_str());
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// Removes from `parent` the copies of terminated commands: `user`'s directories of the copy's
// name that no running command holds (see `hold`) and whose creator is not running or that were
// untouched for long. Links and other users' entries stay.
void remove_leftover_copies(const std::wstring& parent, PSID user) {
    const std::string prefix = copy_directory::name_prefix;
    WIN32_FIND_DATAW found;
    const search listing(
        FindFirstFileExW((parent + std::wstring(prefix.begin(), prefix.end()) + L"*").c_str(),
                         FindExInfoBasic, &found, FindExSearchLimitToDirectories, nullptr, 0));
    if (!listing.valid()) return;
    do {
        const std::optional<unsigned long> creator = copy_directory::creator(utf8(found.cFileName));
        if (!creator) continue;
        // Deletion, which a running command's hold does not share: its copy is not opened.
        const std::wstring path = parent + found.cFileName;
        const handle directory(CreateFileW(
            path.c_str(), DELETE | READ_CONTROL | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!directory.valid() || !GetFileInformationByHandle(directory.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            !owned_by(directory.get(), user))
            continue;
        if (process_running(*creator) && !untouched_for_long(info.ftLastWriteTime)) continue;
        remove_files_in(directory.get(), path + L"\\");
        // By the handle, so that it is the directory looked at that goes.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(directory.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition);
    } while (FindNextFileW(listing.get(), &found));
}

bool write_all(HANDLE to, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(to, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies what `from` holds to its end into `to`; the error of the read (with `reading` set) or of
// the write that failed, else 0. A pipe whose writer closed ends the input.
DWORD copy_stream(HANDLE from, HANDLE to, bool& reading) {
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, block, sizeof block, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return 0;
            reading = true;
            return error;
        }
        if (got == 0) return 0;
        if (!write_all(to, block, got)) return GetLastError();
    }
}

}  // namespace

struct command_document::private_copy {
    std::wstring directory;  // with its trailing backslash
    // Open for as long as the command runs, sharing no deletion, so that a later command's look
    // for leftovers passes the directory by; it closes with the process however that ends. (A
    // file deleted on close cannot stand in: the module opens the copy sharing no deletion.)
    std::unique_ptr<handle> hold;

    ~private_copy() {
        if (directory.empty()) return;
        if (hold && hold->valid()) remove_files_in(hold->get(), directory);
        hold.reset();  // the removal asks for the deletion the hold does not share
        RemoveDirectoryW(directory.c_str());
    }

    bool take_hold() {
        hold = std::make_unique<handle>(CreateFileW(
            directory.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return hold->valid();
    }
};

std::unique_ptr<command_document> command_document::open(const std::string& operand,
                                                         std::string& error) {
    std::unique_ptr<command_document> document(new command_document);
    if (operand != standard_stream_operand) {
        document->path_ = document->name_ = operand;
        return document;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD console_mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &console_mode)) {
        error = stream_messages::input_is_terminal;
        return nullptr;
    }
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) {
        error = "cannot keep standard input in a file of its own: there is no temporary folder (" +
                error_words(GetLastError()) + ")";
        return nullptr;
    }
    const std::wstring parent(temporary, length);
    const std::string cannot = stream_messages::cannot_keep_copy_in(utf8(parent));
    private_access access;
    if (!access.build()) {
        error = cannot + error_words(GetLastError());
        return nullptr;
    }
    remove_leftover_copies(parent, access.user());
    auto copy = std::make_unique<private_copy>();
    // A name no one has yet: creating the directory fails where the name exists, so another
    // process's directory, or one planted under the name, is never used.
    std::random_device random;
    for (;;) {
        const std::string name = copy_directory::name(GetCurrentProcessId(), random());
        const std::wstring path = parent + std::wstring(name.begin(), name.end()) + L"\\";
        if (CreateDirectoryW(path.c_str(), access.attributes())) {
            copy->directory = path;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = cannot + error_words(GetLastError());
            return nullptr;
        }
    }
    if (!copy->take_hold()) {
        error = cannot + error_words(GetLastError());
        return nullptr;
    }
    const std::wstring path = copy->directory + copy_name;
    {
        // The directory's rules given again rather than handed down, which Wine does not do.
        const handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, access.attributes(),
                                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!file.valid()) {
            error = cannot + error_words(GetLastError());
            return nullptr;
        }
        bool reading = false;
        if (const DWORD failed = copy_stream(input, file.get(), reading)) {
            error = reading ? stream_messages::cannot_read_input(error_words(failed))
                            : cannot + error_words(failed);
            return nullptr;
        }
    }
    document->path_ = utf8(path);
    document->name_ = standard_input_name;
    document->copy_ = std::move(copy);
    return document;
}

command_document::~command_document() = default;

bool command_document::write_to_standard_output(std::string& error) const {
    const handle file(CreateFileW((copy_->directory + copy_name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.valid()) {
        error = stream_messages::cannot_read_back(error_words(GetLastError()));
        return false;
    }
    std::cout.flush();
    bool reading = false;
    if (const DWORD failed = copy_stream(file.get(), GetStdHandle(STD_OUTPUT_HANDLE), reading)) {
        error = reading ? stream_messages::cannot_read_back(error_words(failed))
                        : stream_messages::cannot_write_output(error_words(failed));
        return false;
    }
    return true;
}

}  // namespace cli

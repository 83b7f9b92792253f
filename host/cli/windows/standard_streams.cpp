// Standard input as a file of the command's own: a new directory below this user's temporary
// folder (GetTempPathW, in the user's profile, which only the user and the system may write),
// holding one file made for this command alone. Whatever the module leaves in the directory goes
// with it when the command ends.
#include <windows.h>

#include <iostream>
#include <random>
#include <string>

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

    ~private_copy() {
        if (directory.empty()) return;
        WIN32_FIND_DATAW found;
        const HANDLE listing = FindFirstFileW((directory + L"*").c_str(), &found);
        if (listing != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    DeleteFileW((directory + found.cFileName).c_str());
            } while (FindNextFileW(listing, &found));
            FindClose(listing);
        }
        RemoveDirectoryW(directory.c_str());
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
    auto copy = std::make_unique<private_copy>();
    // A name no one has yet: another process's directory is never used.
    std::random_device random;
    for (;;) {
        const std::wstring name = parent + L"cloudscan-config-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(random()) + L"\\";
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            copy->directory = name;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = cannot + error_words(GetLastError());
            return nullptr;
        }
    }
    const std::wstring path = copy->directory + copy_name;
    {
        const handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr));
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

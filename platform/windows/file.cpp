// Files on Windows: the replacement is a temporary file beside the target, flushed to disk and
// moved over the original with MoveFileExW, which leaves the original in place when it fails.
#include "platform/file.h"

#include <windows.h>

#include <aclapi.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/faults.h"

namespace platform {
namespace {

struct handle_closer {
    HANDLE handle;
    ~handle_closer() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

struct local_freer {
    void operator()(void* block) const { LocalFree(block); }
};

// The ANSI path as UTF-16, exactly: a path that does not convert names no file.
bool wide_path(const char* path, std::wstring& out) {
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0) return false;
    std::vector<wchar_t> buffer(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, buffer.data(), units) != units)
        return false;
    out.assign(buffer.data());
    return true;
}

// The file an open handle finally names, links followed.
bool final_path(HANDLE file, std::wstring& out) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(),
                                                       static_cast<DWORD>(buffer.size()), 0);
        if (length == 0) return false;
        if (length < buffer.size()) break;
        buffer.resize(length + 1);
    }
    out.assign(buffer.data());
    return true;
}

std::wstring directory_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// The replacement takes over the original's access rules, as the POSIX side keeps its mode.
bool copy_access_rules(const std::wstring& from, const std::wstring& to) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, local_freer> owned(descriptor);
    return SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
}

}  // namespace

bool read_whole_file(const char* path, std::string& contents) {
    handle_closer file{CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE || GetFileType(file.handle) != FILE_TYPE_DISK) return false;
    contents.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.handle, buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        contents.append(buffer, read);
    }
}

bool replace_file(const char* path, const std::function<bool(std::FILE* stream)>& write) {
    std::wstring given;
    if (!wide_path(path, given)) return false;
    // A read-only file is refused as Windows refuses to write it (Wine running as root would not).
    const DWORD attributes = GetFileAttributesW(given.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    std::wstring target;
    {
        // Opening for writing refuses a file whose access rules deny this process writing.
        handle_closer original{CreateFileW(given.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (original.handle == INVALID_HANDLE_VALUE || GetFileType(original.handle) != FILE_TYPE_DISK ||
            !final_path(original.handle, target))
            return false;
    }

    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(directory_of(target).c_str(), L"cls", 0, temporary) == 0) return false;
    bool written = false;
    {
        // Text mode, as TinyXML's own SaveFile writes: lines end in CR LF on Windows.
        std::unique_ptr<std::FILE, stream_closer> stream(_wfopen(temporary, L"w"));
        if (stream) {
            written = write(stream.get()) && !fault_injected(fault_point::file_write) &&
                      std::ferror(stream.get()) == 0 && std::fflush(stream.get()) == 0;
            if (written && fault_injected(fault_point::file_flush)) written = false;
            const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream.get())));
            written = written && FlushFileBuffers(handle) != FALSE;
            written = std::fclose(stream.release()) == 0 && written;
        }
    }
    written = written && copy_access_rules(target, temporary);
    if (written && !fault_injected(fault_point::file_rename) &&
        MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary);
    return false;
}

}  // namespace platform

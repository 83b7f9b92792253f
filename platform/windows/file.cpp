// Files on Windows: the replacement is a temporary file beside the target, written and flushed to
// disk, then moved over the original with MoveFileExW, which leaves the original in place when it
// fails.
#include "platform/file.h"

#include <windows.h>

#include <aclapi.h>
#include <io.h>

#include <algorithm>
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

// The runtime's own stream buffer size: the replacement's writes come in pieces of this size.
constexpr std::size_t write_piece = 4096;

// What `write` puts into a stream, in the text mode TinyXML's own SaveFile writes (lines end in
// CR LF on Windows). The stream is a file that the system deletes when it is closed; its bytes
// are then written to the replacement piece by piece, each write through the fault seam, as the
// POSIX side's stream writes do.
bool staged_bytes(const std::wstring& directory, const std::function<bool(std::FILE* stream)>& write,
                  std::string& bytes) {
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory.c_str(), L"cls", 0, name) == 0) return false;
    std::unique_ptr<std::FILE, stream_closer> stream(_wfopen(name, L"w+TD"));
    if (!stream) {
        DeleteFileW(name);
        return false;
    }
    if (!write(stream.get()) || std::ferror(stream.get()) != 0 || std::fflush(stream.get()) != 0) return false;
    // Read back below the runtime, so the bytes stay as the text mode wrote them.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream.get())));
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        bytes.append(buffer, read);
    }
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
    DWORD volume_flags = 0;
    {
        // Opening for writing refuses a file whose access rules deny this process writing.
        handle_closer original{CreateFileW(given.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (original.handle == INVALID_HANDLE_VALUE || GetFileType(original.handle) != FILE_TYPE_DISK ||
            !final_path(original.handle, target))
            return false;
        if (!GetVolumeInformationByHandleW(original.handle, nullptr, 0, nullptr, nullptr, &volume_flags,
                                           nullptr, 0))
            volume_flags = 0;
    }
    // A volume without access rules (FAT, some shares) has none to keep.
    const bool keeps_access_rules = (volume_flags & FILE_PERSISTENT_ACLS) != 0;

    std::string bytes;
    if (!staged_bytes(directory_of(target), write, bytes)) return false;

    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(directory_of(target).c_str(), L"cls", 0, temporary) == 0) return false;
    bool written = false;
    {
        handle_closer file{CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle != INVALID_HANDLE_VALUE) {
            written = true;
            for (std::size_t done = 0; written && done < bytes.size();) {
                const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(write_piece, bytes.size() - done));
                DWORD put = 0;
                written = !fault_injected(fault_point::file_write) &&
                          WriteFile(file.handle, bytes.data() + done, piece, &put, nullptr) && put == piece;
                done += put;
            }
            written = written && !fault_injected(fault_point::file_flush) &&
                      FlushFileBuffers(file.handle) != FALSE;
            const HANDLE handle = file.handle;
            file.handle = INVALID_HANDLE_VALUE;
            written = CloseHandle(handle) != FALSE && written;
        }
    }
    written = written && (!keeps_access_rules || copy_access_rules(target, temporary));
    if (written && !fault_injected(fault_point::file_rename) &&
        MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary);
    return false;
}

}  // namespace platform

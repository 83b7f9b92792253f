// Files on Windows: a file that is to be replaced is found once, when it is read; its directory
// stays open (and, shared for reading and writing only, cannot be renamed or deleted meanwhile)
// and every later name is taken from that open directory. The replacement is a temporary file
// beside the target that the system deletes if the process dies, written and flushed to disk,
// then renamed by its handle over the original, once the original's name still refers to the
// file that was read.
#define _CRT_RAND_S  // rand_s: unpredictable temporary names
#include "platform/file.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/status.h"

namespace platform {
namespace {

class handle_owner {
public:
    explicit handle_owner(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~handle_owner() {
        if (valid()) CloseHandle(handle_);
    }
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

// GetLastError as the seam's error kind: the Windows codes' one translation (platform/error.h).
// Only called for a failure, so a call that failed without setting a code is still one.
outcome last_error() {
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? outcome::failure(error_kind::other, 0)
                                 : windows_outcome(static_cast<int32_t>(code));
}

// A file that is gone, or another one in its place, is not the file that was read.
outcome not_the_file_read() { return windows_outcome(status::not_found); }

replacement_refusal refused(replacement_refusal::reason why, outcome system) {
    replacement_refusal refusal;
    refusal.why = why;
    refusal.system = system;
    return refusal;
}

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

struct local_freer {
    void operator()(void* block) const { LocalFree(block); }
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file's identity: its volume's serial number and its index on that volume.
struct file_identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    DWORD attributes = 0;
    bool same_file(const file_identity& other) const {
        return volume == other.volume && index_high == other.index_high &&
               index_low == other.index_low;
    }
};

bool identify(HANDLE file, file_identity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index_high = info.nFileIndexHigh;
    identity.index_low = info.nFileIndexLow;
    identity.attributes = info.dwFileAttributes;
    return true;
}

// The name an open handle finally has, links followed; for a directory handle, where that
// directory is now.
bool final_path(HANDLE file, std::wstring& out) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length == 0) return false;
        if (length < buffer.size()) break;
        buffer.resize(length + 1);
    }
    out.assign(buffer.data());
    return true;
}

// Opens the entry `path` names as it is, a link as the link, not what it points to.
HANDLE open_entry(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Creates a file of an unpredictable name in `directory`, exclusively; `flags` as CreateFileW's.
// `path` receives its name.
HANDLE create_temporary(const std::wstring& directory, DWORD access, DWORD flags,
                        std::wstring& path) {
    constexpr int attempts = 100;  // a clash of 64 random bits is a name made on purpose
    for (int attempt = 0; attempt < attempts; ++attempt) {
        unsigned int high = 0;
        unsigned int low = 0;
        if (rand_s(&high) != 0 || rand_s(&low) != 0) return INVALID_HANDLE_VALUE;
        wchar_t name[32];
        std::swprintf(name, sizeof name / sizeof name[0], L"\\cls%08x%08x.tmp", high, low);
        path = directory + name;
        const HANDLE file =
            CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool set_delete_pending(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

// Renames the open file over `target` (a full path), replacing it.
bool rename_over(HANDLE file, const std::wstring& target) {
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;  // Wine takes no directory handle here: the name is a full path
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, target.data(), name_bytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
}

// The runtime's own stream buffer size: the replacement's writes come in pieces of this size.
constexpr std::size_t write_piece = 4096;

// Reads the open file from where it stands to its end into `contents`.
outcome read_handle(HANDLE file, std::string& contents) {
    contents.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return last_error();
        if (read == 0) return outcome::success();
        contents.append(buffer, read);
    }
}

// What `write` puts into a stream, in the text mode TinyXML's own SaveFile writes (lines end in
// CR LF on Windows). The stream is a file that the system deletes when it is closed, or when the
// process dies; its bytes are then written to the replacement piece by piece, each write through
// the fault seam, as the Linux side's stream writes do.
outcome staged_bytes(const std::wstring& directory,
                     const std::function<bool(std::FILE* stream)>& write, std::string& bytes) {
    std::wstring path;
    const HANDLE file =
        create_temporary(directory, GENERIC_READ | GENERIC_WRITE | DELETE,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(file);
        return windows_outcome(status::no_memory);
    }
    std::unique_ptr<std::FILE, stream_closer> stream(_fdopen(descriptor, "w+"));
    if (!stream) {
        _close(descriptor);
        return windows_outcome(status::no_memory);
    }
    SetLastError(0);  // a write the caller abandons without a failing call has no code of its own
    if (!write(stream.get()) || std::ferror(stream.get()) != 0 || std::fflush(stream.get()) != 0)
        return last_error();
    // Read back below the runtime, so the bytes stay as the text mode wrote them.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return last_error();
    return read_handle(file, bytes);
}

// Writes the bytes to the open file piece by piece and flushes them to disk.
outcome write_durably(HANDLE file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(write_piece, bytes.size() - done));
        DWORD put = 0;
        if (fault_injected(fault_point::file_write)) return windows_outcome(status::disk_full);
        if (!WriteFile(file, bytes.data() + done, piece, &put, nullptr)) return last_error();
        if (put != piece) return windows_outcome(status::disk_full);
        done += put;
    }
    if (fault_injected(fault_point::file_flush)) return windows_outcome(status::io_failed);
    if (FlushFileBuffers(file) == FALSE) return last_error();
    return outcome::success();
}

}  // namespace

// What the read resolved: the directory, open, the file's name in it and the file's identity.
struct loaded_file::origin {
    handle_owner directory;
    std::wstring name;
    file_identity identity;

    // The full name of the file in the directory, wherever the directory is now.
    bool file_path(std::wstring& path) const {
        if (!final_path(directory.get(), path)) return false;
        path += L'\\';
        path += name;
        return true;
    }

    // Opens the name with `access` when it still refers to the file that was read, not to a
    // file, link or anything else put in its place; `now` receives what it is now.
    HANDLE open_if_still_the_file(DWORD access, file_identity& now) const {
        std::wstring path;
        if (!file_path(path)) return INVALID_HANDLE_VALUE;
        handle_owner file(open_entry(path, access));
        if (!file.valid() || !identify(file.get(), now) || !now.same_file(identity))
            return INVALID_HANDLE_VALUE;
        return file.release();
    }

    // Checked just before the rename; the handle the check opens is closed again first, since the
    // rename may not replace an open file.
    bool name_still_refers_to_file() const {
        file_identity now;
        return handle_owner(open_if_still_the_file(FILE_READ_ATTRIBUTES, now)).valid();
    }

    // Opens the file that was read for writing and for its access rules, or says what refuses
    // that. Opening for writing refuses a file whose access rules deny this process writing.
    replacement_refusal open_original(handle_owner& original) const {
        using reason = replacement_refusal::reason;
        file_identity current;
        SetLastError(ERROR_SUCCESS);  // still set after a refusal only when another file is there
        original.reset(
            open_if_still_the_file(GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES, current));
        if (!original.valid()) {
            if (GetLastError() == ERROR_SUCCESS)
                return refused(reason::not_the_file_read, not_the_file_read());
            const outcome denied = last_error();
            if (denied.kind == error_kind::not_found)
                return refused(reason::not_the_file_read, denied);
            if (denied.kind != error_kind::access_denied) return refused(reason::other, denied);
            // Windows refuses a read-only file as any other it may not write; its attribute tells.
            std::wstring path;
            const DWORD attributes =
                file_path(path) ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
            const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                                   (attributes & FILE_ATTRIBUTE_READONLY) != 0;
            return refused(read_only ? reason::read_only : reason::not_writable, denied);
        }
        // A read-only file is refused as Windows refuses to write it (Wine running as root would
        // not).
        if ((current.attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return refused(reason::read_only, windows_outcome(status::access_denied));
        return {};
    }
};

loaded_file::loaded_file() = default;
loaded_file::~loaded_file() = default;

namespace {

// The regular file `path` names, opened for reading; `why` says why there is none.
HANDLE open_for_reading(const char* path, outcome& why) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = last_error();
        // A directory is refused as access denied; the name says what it really is.
        const DWORD attributes = GetFileAttributesA(path);
        if (why.kind == error_kind::access_denied && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            why.kind = error_kind::is_directory;
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        why = outcome::failure(error_kind::not_a_file, status::access_denied);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

outcome read_whole_file(const char* path, std::string& contents) {
    outcome why;
    const handle_owner file(open_for_reading(path, why));
    return file.valid() ? read_handle(file.get(), contents) : why;
}

outcome loaded_file::read(const char* path, std::string& contents) {
    origin_.reset();
    outcome why;
    const handle_owner file(open_for_reading(path, why));
    if (!file.valid()) return why;
    auto found = std::make_unique<origin>();
    std::wstring target;
    if (!identify(file.get(), found->identity) || !final_path(file.get(), target))
        return last_error();
    const auto slash = target.find_last_of(L'\\');
    if (slash == std::wstring::npos) return windows_outcome(status::invalid_name);
    found->name = target.substr(slash + 1);
    // Opened to list it and shared for reading and writing only: while it is open, the directory
    // cannot be renamed or deleted, so the names taken from it later lead back to it. (A handle
    // for its attributes alone would take part in no sharing.) Where this user may not list it,
    // the identity checks alone stand.
    const std::wstring directory = target.substr(0, slash);
    for (const DWORD access :
         {DWORD{FILE_LIST_DIRECTORY | FILE_TRAVERSE}, DWORD{FILE_READ_ATTRIBUTES}}) {
        found->directory.reset(CreateFileW(directory.c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (found->directory.valid() || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (!found->directory.valid()) return last_error();
    // The directory opened must be the one holding the file read.
    if (!found->name_still_refers_to_file()) return not_the_file_read();
    const outcome read = read_handle(file.get(), contents);
    if (!read) return read;
    origin_ = std::move(found);
    return outcome::success();
}

replacement_refusal loaded_file::check_replacement() const {
    if (!origin_)
        return refused(replacement_refusal::reason::not_the_file_read, not_the_file_read());
    handle_owner original;
    return origin_->open_original(original);
}

outcome loaded_file::replace(const std::function<bool(std::FILE* stream)>& write) {
    if (!origin_) return not_the_file_read();
    std::wstring directory;
    std::wstring target;
    if (!final_path(origin_->directory.get(), directory) || !origin_->file_path(target))
        return last_error();

    std::unique_ptr<void, local_freer> access_rules;
    {
        // The original is closed again before the rename, which may not replace an open file.
        handle_owner original;
        if (const replacement_refusal refusal = origin_->open_original(original))
            return refusal.system;
        // The replacement takes over the original's access rules, as the Linux side keeps its mode;
        // a volume without them (FAT, some shares) has none to keep.
        DWORD volume_flags = 0;
        if (!GetVolumeInformationByHandleW(original.get(), nullptr, 0, nullptr, nullptr,
                                           &volume_flags, nullptr, 0))
            volume_flags = 0;
        if ((volume_flags & FILE_PERSISTENT_ACLS) != 0) {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            const DWORD got =
                GetSecurityInfo(original.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor);
            if (got != ERROR_SUCCESS) return windows_outcome(static_cast<int32_t>(got));
            access_rules.reset(descriptor);
        }
    }

    std::string bytes;
    const outcome staged = staged_bytes(directory, write, bytes);
    if (!staged) return staged;

    // Deleted when closed unless renamed: set pending at once, so that a process that dies takes
    // it along, and cleared only just before the rename.
    std::wstring temporary_path;
    handle_owner temporary(create_temporary(directory, GENERIC_WRITE | DELETE | WRITE_DAC,
                                            FILE_ATTRIBUTE_NORMAL, temporary_path));
    if (!temporary.valid()) return last_error();
    const outcome replaced = [&] {
        if (!set_delete_pending(temporary.get(), true)) return last_error();
        const outcome written = write_durably(temporary.get(), bytes);
        if (!written) return written;
        if (access_rules && SetKernelObjectSecurity(temporary.get(), DACL_SECURITY_INFORMATION,
                                                    access_rules.get()) == FALSE)
            return last_error();
        if (fault_injected(fault_point::file_rename)) return windows_outcome(status::access_denied);
        if (!origin_->name_still_refers_to_file()) return not_the_file_read();
        if (!set_delete_pending(temporary.get(), false) || !rename_over(temporary.get(), target))
            return last_error();
        return outcome::success();
    }();
    if (replaced) {
        // As MoveFileEx's write-through does, the rename is flushed before the call returns. The
        // data was flushed before it, so the close has nothing left to lose.
        FlushFileBuffers(temporary.get());
        return replaced;
    }
    // Nothing but the original may stay: deleted by its handle, or else by its name.
    if (!set_delete_pending(temporary.get(), true)) {
        temporary.reset(INVALID_HANDLE_VALUE);
        DeleteFileW(temporary_path.c_str());
    }
    return replaced;
}

}  // namespace platform

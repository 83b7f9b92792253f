// On Windows, as on Linux, an import by the command is one at a time and all or nothing. It takes
// a named mutex of the machine's, so another import by the command waits for it. The module and
// korvel then import into a scratch copy of the settings key: HKEY_LOCAL_MACHINE is overridden
// for this process onto a volatile key below HKEY_CURRENT_USER that holds the copy, so what they
// write, naming HKEY_LOCAL_MACHINE, lands there. Only commit() writes the values they changed to
// the real key, in one registry transaction where the system has them. A dry run works on a copy
// of the whole product's key the same way, without the mutex, and is never stored; so does a diff,
// which needs no more than to read the product's key and to write below HKEY_CURRENT_USER.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/cli/registry_file.h"
#include "host/cli/windows/import_lock.h"
#include "host/cli/windows/registry_apply.h"
#include "host/cli/windows/registry_copy.h"
#include "settings/settings_key.h"

namespace cli {
namespace {

// The product's key, which a dry run's copy holds, and the settings key below it that the import
// opens, which an import's copy holds.
constexpr const wchar_t* product_key = L"" CLOUDSCAN_PRODUCT_KEY;
constexpr const wchar_t* settings_sub_key = L"" CLOUDSCAN_SETTINGS_SUB_KEY;
constexpr const wchar_t* settings_key = L"" CLOUDSCAN_SETTINGS_KEY;
const std::string local_machine_name = "HKEY_LOCAL_MACHINE";
const std::string settings_key_name = settings_key::full_name;

// The module opens and creates the settings key with these rights.
constexpr REGSAM import_access = KEY_READ | KEY_WRITE;

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Why the import would fail: this user may not open the settings key for reading and writing,
// or, while it does not exist, may not create it below its nearest existing parent. Asked
// without changing anything.
std::optional<std::string> import_refusal() {
    opened_key key;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings_key, 0, import_access, key.out());
    if (status == ERROR_SUCCESS) return std::nullopt;
    if (status != ERROR_FILE_NOT_FOUND) {
        return "this user may not open the registry key " + settings_key_name +
               " for reading and writing (" + status_words(status) + ")";
    }
    std::wstring parent = settings_key;
    for (;;) {
        const std::size_t cut = parent.rfind(L'\\');
        parent = cut == std::wstring::npos ? std::wstring() : parent.substr(0, cut);
        opened_key existing;
        const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0,
                                             KEY_CREATE_SUB_KEY, existing.out());
        if (opened == ERROR_SUCCESS) return std::nullopt;
        if (opened != ERROR_FILE_NOT_FOUND || parent.empty()) {
            const std::string parent_name =
                local_machine_name + (parent.empty() ? "" : "\\" + narrow(parent));
            return "the registry key " + settings_key_name +
                   " does not exist yet, and this user may not create it below " + parent_name +
                   " (" + status_words(opened) + ")";
        }
    }
}

// The named mutex that every import by the command holds from before its copy is made until its
// values are stored, owned while the object lives. Windows does not tell who holds a mutex.
class import_lock {
public:
    static std::unique_ptr<import_lock> take(unsigned wait_seconds, std::string& error) {
        const std::wstring name = import_lock_name();
        const std::string cannot =
            "cannot import into the registry key " + settings_key_name + ": ";
        // Whoever may write the key may run as another account than the import that made the
        // mutex: everyone may wait on it. Anyone may make a mutex of the name anyway.
        BYTE everyone[SECURITY_MAX_SID_SIZE];
        DWORD sid_size = sizeof everyone;
        alignas(DWORD)
            BYTE acl_bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
        auto* acl = reinterpret_cast<PACL>(acl_bytes);
        SECURITY_DESCRIPTOR descriptor;
        if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sid_size) ||
            !InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, lock_access, everyone) ||
            !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
            error = cannot + "its lock's access cannot be set (status " +
                    std::to_string(GetLastError()) + ")";
            return nullptr;
        }
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        const HANDLE mutex = CreateMutexExW(&attributes, name.c_str(), 0, lock_access);
        if (mutex == nullptr) {
            error = cannot + "its lock " + narrow(name) + " cannot be opened (" +
                    status_words(static_cast<LSTATUS>(GetLastError())) + ")";
            return nullptr;
        }
        std::unique_ptr<import_lock> lock(new import_lock(mutex));
        const DWORD limit = wait_seconds * 1000;
        DWORD waited = WaitForSingleObject(mutex, std::min(limit, told_after));
        if (waited == WAIT_TIMEOUT && limit >= told_after) {
            std::cerr
                << "cloudscan-config: waiting for another process to finish its import into the "
                   "registry key "
                << settings_key_name << " (giving up after " << wait_seconds
                << " seconds; see --wait)\n";
            waited = WaitForSingleObject(mutex, limit - told_after);
        }
        switch (waited) {
        case WAIT_OBJECT_0:
        // The last holder ended without releasing it: it left what a kill at its step leaves
        // (docs/windows.md), and holds nothing any more, so this one goes ahead.
        case WAIT_ABANDONED:
            lock->owned_ = true;
            return lock;
        case WAIT_TIMEOUT:
            error = cannot +
                    "gave up waiting for another process to finish its import into it (see "
                    "--wait); nothing was changed";
            return nullptr;
        default:
            error = cannot + "waiting for its lock failed (status " +
                    std::to_string(GetLastError()) + ")";
            return nullptr;
        }
    }

    ~import_lock() {
        if (owned_) ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    import_lock(const import_lock&) = delete;
    import_lock& operator=(const import_lock&) = delete;

private:
    explicit import_lock(HANDLE mutex) : mutex_(mutex) {}

    static constexpr DWORD lock_access = SYNCHRONIZE | MUTEX_MODIFY_STATE;
    static constexpr DWORD told_after = 1000;  // milliseconds, as on Linux

    HANDLE mutex_;
    bool owned_ = false;
};

// A volatile key of a name of its own below HKEY_CURRENT_USER\Software, with a copy of the
// product's key (a dry run) or of the settings key (an import) at the same place below it as
// below HKEY_LOCAL_MACHINE, and HKEY_LOCAL_MACHINE overridden onto it for this process until
// end_override(). Destroyed, it undoes the override and deletes the key; a key left behind
// anyway goes with the system's next restart.
class scratch_local_machine {
public:
    enum class copied {
        product_key,   // everything the dry run's report could be made from
        settings_key,  // all the module and korvel touch, and all an import stores: a key
                       // beside it that this user may not read does not stop the import
    };

    // `purpose` ("dry run", "diff", "import") names the key and the messages.
    static std::unique_ptr<scratch_local_machine> make(copied what, const wchar_t* purpose,
                                                       std::string& error) {
        std::unique_ptr<scratch_local_machine> scratch(new scratch_local_machine);
        if (const LSTATUS status = scratch->create_root(purpose); status != ERROR_SUCCESS) {
            error = "cannot create a scratch registry key for the " + narrow(purpose) +
                    " below HKEY_CURRENT_USER\\Software (" + status_words(status) + ")";
            return nullptr;
        }
        if (std::optional<std::string> problem = scratch->copy(what, purpose)) {
            error = *problem;
            return nullptr;
        }
        if (const LSTATUS status = RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch->root_.get());
            status != ERROR_SUCCESS) {
            error = "cannot point HKEY_LOCAL_MACHINE at the " + narrow(purpose) + "'s copy (" +
                    status_words(status) + ")";
            return nullptr;
        }
        scratch->overridden_ = true;
        return scratch;
    }

    ~scratch_local_machine() {
        end_override();
        if (path_.empty()) return;
        settings_.close();
        root_.close();
        if (RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()) != ERROR_SUCCESS) {
            std::cerr << "cloudscan-config: warning: the scratch key HKEY_CURRENT_USER\\"
                      << narrow(path_) << " could not be deleted; it goes with the next restart\n";
        }
    }

    scratch_local_machine(const scratch_local_machine&) = delete;
    scratch_local_machine& operator=(const scratch_local_machine&) = delete;

    void end_override() {
        if (overridden_) RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        overridden_ = false;
    }

    // The values of the copy's settings key as they were copied, and as they are now.
    const std::vector<stored_value>& copied_settings() const { return copied_settings_; }
    LSTATUS settings_now(std::vector<stored_value>& values) const {
        return read_values(settings_.get(), values);
    }

private:
    scratch_local_machine() = default;

    // A new key, never one that is there already: another process may own it.
    LSTATUS create_root(const wchar_t* purpose) {
        std::random_device random;
        for (;;) {
            const std::wstring path = L"Software\\cloudscan-config " + std::wstring(purpose) +
                                      L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(random());
            DWORD disposition = 0;
            opened_key created;
            const LSTATUS status =
                RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, created.out(), &disposition);
            if (status != ERROR_SUCCESS) return status;
            if (disposition != REG_CREATED_NEW_KEY) continue;
            path_ = path;
            std::swap(*root_.out(), *created.out());
            return ERROR_SUCCESS;
        }
    }

    std::optional<std::string> copy(copied what, const wchar_t* purpose) {
        opened_key product;
        LSTATUS status = RegCreateKeyExW(root_.get(), product_key, 0, nullptr, REG_OPTION_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, product.out(), nullptr);
        if (status != ERROR_SUCCESS) {
            return "cannot create the scratch copy of the registry key (" + status_words(status) +
                   ")";
        }
        // The copy always has the settings key, so the module opens it rather than creating it:
        // below a volatile key it could not create its non-volatile one. An empty key reads as
        // a missing one.
        status = RegCreateKeyExW(product.get(), settings_sub_key, 0, nullptr, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, settings_.out(), nullptr);
        if (status != ERROR_SUCCESS) {
            return "cannot create the scratch copy of the registry key " + settings_key_name +
                   " (" + status_words(status) + ")";
        }
        const bool whole_product = what == copied::product_key;
        opened_key real;
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, whole_product ? product_key : settings_key, 0,
                               KEY_READ, real.out());
        if (status == ERROR_SUCCESS) {
            status = copy_key_tree(real.get(), whole_product ? product.get() : settings_.get());
        }
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return "cannot copy the registry key " +
                   (whole_product ? local_machine_name + "\\" + narrow(product_key)
                                  : settings_key_name) +
                   " for the " + narrow(purpose) + " (" + status_words(status) + ")";
        }
        status = read_values(settings_.get(), copied_settings_);
        if (status != ERROR_SUCCESS) {
            return "cannot read the scratch copy of the registry key " + settings_key_name + " (" +
                   status_words(status) + ")";
        }
        return std::nullopt;
    }

    std::wstring path_;
    opened_key root_;
    opened_key settings_;
    std::vector<stored_value> copied_settings_;
    bool overridden_ = false;
};

// The command's use of the registry while a transaction lives: HKEY_LOCAL_MACHINE's override
// belongs to the whole process, so a process has one at a time, as the stand-in has one
// transaction. The lock goes last, once the copy is gone.
struct windows_transaction {
    std::unique_ptr<import_lock> lock;  // an import's only
    std::unique_ptr<scratch_local_machine> scratch;
};
std::unique_ptr<windows_transaction> active;

const std::string not_stored =
    "the import was not stored in the registry key " + settings_key_name + ": ";

}  // namespace

std::string registry_transaction::file_name() { return {}; }

bool registry_transaction::file_missing() const { return false; }

std::unique_ptr<registry_transaction> registry_transaction::begin(kind what, unsigned wait_seconds,
                                                                  std::string& error) {
    if (active) {
        error = "an import or a dry run is already under way in this process";
        return nullptr;
    }
    if (what == kind::read) return std::unique_ptr<registry_transaction>(new registry_transaction);
    if (what != kind::diff) {
        if (std::optional<std::string> refusal = import_refusal()) {
            error =
                (what == kind::dry_run ? "the import would fail: " : "cannot import: ") + *refusal;
            return nullptr;
        }
    }
    auto started = std::make_unique<windows_transaction>();
    if (what == kind::update) {
        started->lock = import_lock::take(wait_seconds, error);
        if (!started->lock) return nullptr;
    }
    started->scratch = scratch_local_machine::make(what == kind::update
                                                       ? scratch_local_machine::copied::settings_key
                                                       : scratch_local_machine::copied::product_key,
                                                   what == kind::diff      ? L"diff"
                                                   : what == kind::dry_run ? L"dry run"
                                                                           : L"import",
                                                   error);
    if (!started->scratch) return nullptr;
    active = std::move(started);
    return std::unique_ptr<registry_transaction>(new registry_transaction);
}

registry_transaction::~registry_transaction() { abandon(); }

void registry_transaction::abandon() {
    open_ = false;
    active.reset();
}

// The values the module and korvel changed in the copy, written to the real key; a dry run's are
// never stored.
bool registry_transaction::commit(std::string& error) {
    open_ = false;
    const std::unique_ptr<windows_transaction> ending = std::move(active);
    if (!ending || !ending->lock) return true;
    std::vector<stored_value> now;
    const LSTATUS read = ending->scratch->settings_now(now);
    ending->scratch->end_override();
    if (read != ERROR_SUCCESS) {
        error = not_stored + "its scratch copy could not be read (" + status_words(read) +
                "); the key is as it was";
        return false;
    }
    const apply_outcome outcome = apply_values(
        HKEY_LOCAL_MACHINE, settings_key, changed_values(now, ending->scratch->copied_settings()));
    if (outcome.failed == apply_outcome::step::none) return true;
    error = not_stored + apply_failure_words(outcome);
    return false;
}

}  // namespace cli

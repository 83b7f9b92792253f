#include "platform/linux/registry/store.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/registry/file_load.h"
#include "platform/linux/registry/file_location.h"
#include "platform/linux/registry/file_replace.h"
#include "platform/linux/registry/read_cache.h"
#include "platform/linux/registry/text_format.h"
#include "platform/status.h"

namespace registry {
namespace {

struct open_transaction {
    located_file file;
    transaction_kind kind = transaction_kind::update;
    bool writable = false;
    std::unique_ptr<writer_lock> lock;  // null for a snapshot, or when the file may not be written
    key root;
    bool changed = false;
};

// One open transaction at most per process; the guard also keeps the calls of several threads
// from working on its tree at once.
struct process_registry {
    std::mutex guard;
    std::unique_ptr<open_transaction> transaction;
};

process_registry& state() {
    static process_registry* kept = new process_registry;  // outlives every static destructor
    return *kept;
}

// The registry file opened for writing: located (for a file not there yet, again for an update,
// its directories made), the writer lock taken, and the file opened again under it, since another
// writer may have replaced it. `writable` says whether this process may write it at all; when
// not, the file is only located.
int32_t open_for_update(const std::string& path, const lock_wait& wait, located_file& file,
                        bool& writable, std::unique_ptr<writer_lock>& lock, problem& why) {
    if (const int32_t status = located_file::locate(path, located_file::purpose::read, file, why))
        return status;
    writable = file.may_write();
    if (!writable) return platform::status::success;
    // A file found is found alike for either purpose; only a missing one differs.
    if (!file.exists()) {
        if (const int error = make_directories(directory_of(path)))
            return system_failure(why, error, directory_of(path));
        if (const int32_t status =
                located_file::locate(path, located_file::purpose::update, file, why))
            return status;
    }
    if (const int32_t status = writer_lock::acquire(file, wait, lock, why)) return status;
    if (const int32_t status = file.reopen(why)) return status;
    // Checked again under the lock: the file may have changed hands since.
    writable = file.may_write();
    if (writable) remove_stale_temporaries(file);
    return platform::status::success;
}

// One change as a transaction of its own: lock, fresh read, change, and a new file when it
// changed anything.
int32_t change_alone(const std::function<int32_t(key& root, bool& changed)>& change) {
    const std::string path = registry_file_path();
    if (path.empty()) return platform::status::io_failed;
    located_file file;
    bool writable = false;
    std::unique_ptr<writer_lock> lock;
    problem why;
    if (const int32_t status = open_for_update(path, lock_wait{}, file, writable, lock, why))
        return status;
    if (!writable) return platform::status::access_denied;
    key root;
    bool exists = false;
    file_identity version;
    if (const int32_t status = load_registry_file(file, root, exists, version, why)) {
        if (why.what == cause::unparsable) report_broken(why.object, version, why);
        return status;
    }
    bool changed = false;
    const int32_t status = change(root, changed);
    if (status != platform::status::success || !changed) return status;
    const int32_t written = replace_registry_file(file, format_text(root));
    forget_cached();
    return written;
}

}  // namespace

int32_t begin_transaction(transaction_kind kind, const lock_wait& wait, problem& why) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction) return platform::status::busy;
    const std::string path = registry_file_path();
    if (path.empty()) {
        why.what = cause::system;
        why.system_error = ENOENT;
        return platform::status::io_failed;
    }
    auto transaction = std::make_unique<open_transaction>();
    transaction->kind = kind;
    if (kind == transaction_kind::update) {
        if (const int32_t status = open_for_update(path, wait, transaction->file,
                                                   transaction->writable, transaction->lock, why))
            return status;
    } else {
        if (const int32_t status =
                located_file::locate(path, located_file::purpose::read, transaction->file, why))
            return status;
        transaction->writable = kind == transaction_kind::scratch || transaction->file.may_write();
    }
    bool exists = false;
    file_identity version;
    if (const int32_t status =
            load_registry_file(transaction->file, transaction->root, exists, version, why))
        return status;
    process.transaction = std::move(transaction);
    return platform::status::success;
}

int32_t commit_transaction() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (!process.transaction) return platform::status::invalid_parameter;
    const std::unique_ptr<open_transaction> transaction = std::move(process.transaction);
    if (transaction->kind != transaction_kind::update) return platform::status::access_denied;
    if (!transaction->changed) return platform::status::success;
    // Without the lock every change was refused; this only guards that rule.
    if (!transaction->lock) return platform::status::access_denied;
    const int32_t written =
        replace_registry_file(transaction->file, format_text(transaction->root));
    forget_cached();
    return written;
}

bool transaction_found_file() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    return process.transaction && process.transaction->file.exists();
}

int32_t abort_transaction() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (!process.transaction) return platform::status::invalid_parameter;
    process.transaction.reset();
    return platform::status::success;
}

int32_t write_access() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction)
        return process.transaction->writable ? platform::status::success
                                             : platform::status::access_denied;
    const std::string path = registry_file_path();
    if (path.empty()) return platform::status::io_failed;
    located_file file;
    problem ignored;
    if (const int32_t status =
            located_file::locate(path, located_file::purpose::read, file, ignored))
        return status;
    return file.may_write() ? platform::status::success : platform::status::access_denied;
}

int32_t read_registry(const std::function<int32_t(const key& root)>& read) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction) return read(process.transaction->root);
    const std::string path = registry_file_path();
    if (path.empty()) return read(key{});  // nowhere to keep a file: nothing stored
    std::shared_ptr<const key> root;
    if (const int32_t status = read_current(path, root)) return status;
    return read(*root);
}

int32_t change_registry(const std::function<int32_t(key& root, bool& changed)>& change) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    open_transaction* transaction = process.transaction.get();
    if (transaction == nullptr) return change_alone(change);
    if (!transaction->writable) return platform::status::access_denied;
    bool changed = false;
    const int32_t status = change(transaction->root, changed);
    transaction->changed = transaction->changed || changed;
    return status;
}

}  // namespace registry

#include "host/registry/store.h"

#include <memory>
#include <mutex>
#include <string>

#include "host/registry/file_load.h"
#include "host/registry/file_location.h"
#include "host/registry/file_replace.h"
#include "host/registry/read_cache.h"
#include "platform/status.h"
#include "host/registry/text_format.h"
#include "host/registry/writer_lock.h"

namespace registry {
namespace {

struct open_transaction {
    std::string target;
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

// The file the calls use now, its links followed; empty when there is none or the links loop.
std::string current_target() {
    const std::string path = registry_file_path();
    return path.empty() ? path : resolve_links(path);
}

// One change as a transaction of its own: lock, fresh read, change, and a new file when it
// changed anything.
int32_t change_alone(const std::string& target,
                     const std::function<int32_t(key& root, bool& changed)>& change) {
    if (target.empty()) return platform::status::io_failed;
    if (!may_write(target)) return platform::status::access_denied;
    if (const int error = make_directories(directory_of(target))) return status_of_errno(error);
    std::unique_ptr<writer_lock> lock;
    if (const int32_t status = writer_lock::acquire(target, lock)) return status;
    // Checked again under the lock: the file may have changed hands since.
    if (!may_write(target)) return platform::status::access_denied;
    remove_stale_temporaries(target);
    key root;
    bool exists = false;
    file_identity version;
    if (const int32_t status = load_registry_file(target, root, exists, version)) return status;
    bool changed = false;
    const int32_t status = change(root, changed);
    if (status != platform::status::success || !changed) return status;
    const int32_t written = replace_registry_file(target, format_text(root));
    forget_cached();
    return written;
}

}  // namespace

int32_t begin_transaction(transaction_kind kind) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction) return platform::status::busy;
    auto transaction = std::make_unique<open_transaction>();
    transaction->target = current_target();
    if (transaction->target.empty()) return platform::status::io_failed;
    transaction->kind = kind;
    transaction->writable = may_write(transaction->target);
    if (kind == transaction_kind::update && transaction->writable) {
        if (const int error = make_directories(directory_of(transaction->target)))
            return status_of_errno(error);
        if (const int32_t status = writer_lock::acquire(transaction->target, transaction->lock))
            return status;
        transaction->writable = may_write(transaction->target);
        remove_stale_temporaries(transaction->target);
    }
    bool exists = false;
    file_identity version;
    if (const int32_t status =
            load_registry_file(transaction->target, transaction->root, exists, version))
        return status;
    process.transaction = std::move(transaction);
    return platform::status::success;
}

int32_t commit_transaction() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (!process.transaction) return platform::status::invalid_parameter;
    const std::unique_ptr<open_transaction> transaction = std::move(process.transaction);
    if (transaction->kind == transaction_kind::snapshot) return platform::status::access_denied;
    if (!transaction->changed) return platform::status::success;
    // Without the lock every change was refused; this only guards that rule.
    if (!transaction->lock) return platform::status::access_denied;
    const int32_t written = replace_registry_file(transaction->target, format_text(transaction->root));
    forget_cached();
    return written;
}

int32_t abort_transaction() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (!process.transaction) return platform::status::invalid_parameter;
    process.transaction.reset();
    return platform::status::success;
}

bool may_write_registry() {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction) return process.transaction->writable;
    return may_write(current_target());
}

int32_t read_registry(const std::function<int32_t(const key& root)>& read) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    if (process.transaction) return read(process.transaction->root);
    const std::string path = registry_file_path();
    if (path.empty()) return read(key{});  // nowhere to keep a file: nothing stored
    const std::string target = resolve_links(path);
    if (target.empty()) return platform::status::io_failed;
    std::shared_ptr<const key> root;
    if (const int32_t status = read_current(target, root)) return status;
    return read(*root);
}

int32_t change_registry(const std::function<int32_t(key& root, bool& changed)>& change) {
    process_registry& process = state();
    std::lock_guard<std::mutex> hold(process.guard);
    open_transaction* transaction = process.transaction.get();
    if (transaction == nullptr) return change_alone(current_target(), change);
    if (!transaction->writable) return platform::status::access_denied;
    bool changed = false;
    const int32_t status = change(transaction->root, changed);
    transaction->changed = transaction->changed || changed;
    return status;
}

}  // namespace registry

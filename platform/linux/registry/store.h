// The registry this process's calls use: the tree of its open transaction, else the file itself,
// read (through the cache) for every read and changed in a transaction of its own for every write.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/linux/registry/file_problem.h"
#include "platform/linux/registry/key_tree.h"
#include "platform/linux/registry/writer_lock.h"

namespace registry {

enum class transaction_kind {
    update,    // the writer lock held from begin to end; commit writes the file once
    snapshot,  // no lock and never written: a dry run's
    scratch,   // as a snapshot, but every change lands in memory even when this process may not
               // write the file: a diff's, for an account that may only read it
};

// Begins this process's transaction on the registry file: one opening and one read of the file
// (and for an update the writer lock, when this process may write the file at all, waited for as
// `wait` says), after which every registry call of the process, on any thread, works on that
// tree in memory. 0, or the status of the read (corrupt, access_denied, io_failed) or of the lock
// (timeout) with `why`; busy when one is open already.
int32_t begin_transaction(transaction_kind kind, const lock_wait& wait, problem& why);
// Ends the open transaction. An update that changed something replaces the file once; one that
// changed nothing writes nothing. A snapshot or a scratch one is never written (access_denied).
// Whatever the status, the transaction is over and the lock released; on a failure the file is as
// it was. invalid_parameter when none is open.
int32_t commit_transaction();
// Whether the open transaction found a registry file (false without one, or with none open).
bool transaction_found_file();
// Ends the open transaction without writing anything.
int32_t abort_transaction();

// Whether this process may write the registry it uses: 0; access_denied when it may not (see
// located_file::may_write); the file's own status when it cannot be used at all. An open
// transaction decided it once at its beginning.
int32_t write_access();

// Hands `read` the current tree.
int32_t read_registry(const std::function<int32_t(const key& root)>& read);

// Lets `change` work on the current tree. Outside a transaction: under the writer lock, on a
// fresh read, and when it reports a change the file replaced at once. The file is never written
// when it cannot be read or parsed or this process may not write it (access_denied).
int32_t change_registry(const std::function<int32_t(key& root, bool& changed)>& change);

}  // namespace registry

// The registry as the command uses it: one transaction of this process for every command that
// reads or writes the settings. Where the stand-in keeps its file and why it cannot use it are
// the stand-in's to say; the command words what it is told.
#pragma once

#include <memory>
#include <string>

namespace cli {

// The registry as one transaction of this process while the object lives: on Linux the stand-in
// opens and reads its file once, and every registry call of the process (the module's and
// korvel's) works on that copy in memory; other processes' writers wait for an update to end.
// Nothing reaches the file unless commit() stores it; the destructor abandons whatever was not
// committed. A read, a dry run or a diff never holds the lock and is never stored. On Windows an
// update waits for every other import by the command (a named mutex), has the module import into
// a scratch copy of the settings key, and commit() writes what changed to the real key in one
// step; a dry run and a diff import into a scratch copy of the product's key; a read does nothing
// there.
class registry_transaction {
public:
    enum class kind {
        read,     // show, export, check: the settings as they are
        update,   // an import
        dry_run,  // an import abandoned at the end; refused when the real one would be
        diff,     // an import abandoned at the end, for an account that may only read the
                  // settings: nothing asks for write access
    };

    // How long an update waits for another writer of the registry before it gives up.
    static constexpr unsigned default_wait_seconds = 30;

    // Null, with `error` set (naming the administrator's file and the cause), when the registry
    // cannot be used. An update that has waited a second for another writer says so on standard
    // error, and gives up after `wait_seconds`.
    static std::unique_ptr<registry_transaction> begin(kind what, unsigned wait_seconds,
                                                       std::string& error);
    ~registry_transaction();
    registry_transaction(const registry_transaction&) = delete;
    registry_transaction& operator=(const registry_transaction&) = delete;

    // Stores every change at once. False, with `error` set, when the file could not be written;
    // it is then as it was. Ends the transaction either way.
    bool commit(std::string& error);

    // Ends the transaction and stores nothing, as its end does: a dry run's changes go as soon as
    // its report has read them.
    void abandon();

    // The registry file, as messages and the JSON name it; empty where the registry is the
    // system's.
    static std::string file_name();

    // True when the registry is a file that is not there yet, so the settings are korvel's
    // defaults; false where the registry is the system's.
    bool file_missing() const;

private:
    registry_transaction() = default;
    bool open_ = true;
};

}  // namespace cli

// An import's transaction on the registry. Where the stand-in keeps its file is the stand-in's
// own rule (host/registry/file_location.h), which the command calls rather than restates.
#pragma once

#include <memory>
#include <string>

namespace cli {

// The registry as one transaction of this process while the object lives: on Linux the stand-in
// reads its file once, and every registry call of the process (the module's and korvel's) works
// on that copy in memory; other processes' writers wait for an update to end. Nothing reaches
// the file unless commit() stores it; the destructor abandons whatever was not committed. A dry
// run never holds the lock and is never stored. On Windows the registry keeps each value on its
// own: the object does nothing there, and commit() has nothing left to store.
class registry_transaction {
public:
    enum class kind { update, dry_run };

    // Null, with `error` set (naming the administrator's file), when the registry file cannot be
    // read.
    static std::unique_ptr<registry_transaction> begin(kind what, std::string& error);
    ~registry_transaction();
    registry_transaction(const registry_transaction&) = delete;
    registry_transaction& operator=(const registry_transaction&) = delete;

    // Stores every change at once. False, with `error` set, when the file could not be written;
    // it is then as it was. Ends the transaction either way.
    bool commit(std::string& error);

private:
    registry_transaction() = default;
    bool open_ = true;
};

}  // namespace cli

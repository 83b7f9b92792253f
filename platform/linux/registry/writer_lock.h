// The lock that serialises every process writing one registry file: an exclusive flock on
// "FILE.lock" beside it. Only those who may write the registry file may open the lock file (it
// carries the registry file's owner and group, and read and write permission for exactly the
// classes the registry file lets write, so 0600 for a 0644 file), so nobody else can hold it and
// block them; whatever someone else put at its name is removed where this process may, and named
// where it may not. Readers never take it: every change replaces the file by a rename, so a
// reader always sees one whole version.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/descriptor.h"
#include "platform/linux/registry/file_location.h"
#include "platform/linux/registry/file_problem.h"

namespace registry {

// How long a writer waits for another to finish.
struct lock_wait {
    long long limit_milliseconds = -1;  // negative: as long as it takes
    // Told once, after a second of waiting, which process holds the lock (0 when the system
    // does not say).
    std::function<void(pid_t holder)> waiting;
};

class writer_lock {
public:
    // Takes the lock of the file `registry` found, creating the lock file when there is none.
    // 0; access_denied or io_failed, with `why`; timeout when another writer held it past the
    // wait.
    static int32_t acquire(const located_file& registry, const lock_wait& wait,
                           std::unique_ptr<writer_lock>& lock, problem& why);

    writer_lock(const writer_lock&) = delete;
    writer_lock& operator=(const writer_lock&) = delete;
    ~writer_lock() = default;  // closing the lock file releases the lock

private:
    explicit writer_lock(platform::descriptor fd) : fd_(std::move(fd)) {}
    platform::descriptor fd_;
};

}  // namespace registry

// The lock that serialises every process writing one registry file: an exclusive flock on
// "FILE.lock" beside it. Only those who may write the registry file may open the lock file (it
// carries the registry file's owner and group, and read and write permission for exactly the
// classes the registry file lets write, so 0600 for a 0644 file), so nobody else can hold it and
// block them. Readers never take it: every change replaces the file by a rename, so a reader
// always sees one whole version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/descriptor.h"

namespace registry {

class writer_lock {
public:
    // Waits for the lock of `target` (a path resolve_links gave), creating the lock file when
    // there is none. 0, or access_denied when this process may not open it.
    static int32_t acquire(const std::string& target, std::unique_ptr<writer_lock>& lock);

    writer_lock(const writer_lock&) = delete;
    writer_lock& operator=(const writer_lock&) = delete;
    ~writer_lock() = default;  // closing the lock file releases the lock

private:
    explicit writer_lock(platform::descriptor fd) : fd_(std::move(fd)) {}
    platform::descriptor fd_;
};

}  // namespace registry

// Why the registry file cannot be used, as the code that found out tells it: the command words
// it, nothing re-derives it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace registry {

enum class cause {
    none,
    system,           // a system call failed: `system_error`
    not_regular,      // `file_type` says what it is instead
    too_large,        // larger than largest_registry_file
    unparsable,       // `line`, `detail`
    foreign_owner,    // `object` belongs to `owner` and lies in a shared sticky directory
    foreign_link,     // `object` is a link of `owner`'s that the kernel would not follow
    planted_lock,     // `object` (the lock's name), of `file_type` and `owner`, cannot be removed
    lock_wait_ended,  // another writer (`holder`, 0 when unknown) held the lock past the wait
    moved,            // the file changed places while it was being opened
};

struct problem {
    enum cause what = cause::none;
    int system_error = 0;
    uid_t owner = 0;
    mode_t file_type = 0;  // the S_IFMT bits of what stands there
    pid_t holder = 0;
    std::size_t line = 0;
    std::string object;  // the path at fault
    std::string detail;
};

// No registry comes near this; a larger file is refused before it is read.
inline constexpr long long largest_registry_file = 256LL << 20;

}  // namespace registry

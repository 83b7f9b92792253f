#include "host/registry/read_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "host/registry/file_load.h"
#include "host/registry/file_location.h"
#include "host/registry/status.h"

namespace registry {
namespace {

// A file changed less than this long before it was read may change again with the same
// identity: file times come from a clock that advances in ticks, as coarse as whole seconds on
// some file systems, and a freed inode number is soon given again. Such a version is read again
// at every call until it has settled.
constexpr time_t settle_seconds = 2;

struct cached_tree {
    std::string target;
    file_identity identity;
    std::shared_ptr<const key> root;
};

struct read_cache {
    std::mutex guard;
    std::unique_ptr<cached_tree> entry;
};

read_cache& cache() {
    static read_cache* kept = new read_cache;  // outlives every static destructor
    return *kept;
}

bool settled(const file_identity& version, const struct timespec& read_at) {
    return version.changed.tv_sec + settle_seconds < read_at.tv_sec;
}

}  // namespace

int32_t read_current(const std::string& target, std::shared_ptr<const key>& root) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat info {};
    const bool present = ::stat(target.c_str(), &info) == 0;
    if (!present && errno != ENOENT) return status_of_errno(errno);

    read_cache& kept = cache();
    std::lock_guard<std::mutex> hold(kept.guard);
    if (present && kept.entry && kept.entry->target == target &&
        kept.entry->identity == identity_of(info)) {
        root = kept.entry->root;
        return status_success;
    }
    auto fresh = std::make_shared<key>();
    bool exists = false;
    file_identity version;
    const int32_t status = load_registry_file(target, *fresh, exists, version);
    if (status != status_success) return status;
    if (exists && settled(version, now)) {
        kept.entry.reset(new cached_tree{target, version, fresh});
    } else {
        kept.entry.reset();
    }
    root = std::move(fresh);
    return status_success;
}

void forget_cached() {
    read_cache& kept = cache();
    std::lock_guard<std::mutex> hold(kept.guard);
    kept.entry.reset();
}

}  // namespace registry

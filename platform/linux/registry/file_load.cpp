#include "platform/linux/registry/file_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/linux/registry/file_location.h"
#include "platform/linux/registry/text_format.h"
#include "platform/status.h"
#include "text/quoted_text.h"

namespace registry {
namespace {

bool same_time(const struct timespec& left, const struct timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

}  // namespace

void report_broken(const std::string& path, const file_identity& version, const problem& error) {
    static std::mutex guard;
    static std::string last_path;
    static file_identity last_version;
    std::lock_guard<std::mutex> hold(guard);
    if (path == last_path && version == last_version) return;
    last_path = path;
    last_version = version;
    std::fprintf(stderr, "%s:%zu: registry file cannot be parsed: %s; it is left unchanged\n",
                 safe_text::quoted_text(path, safe_text::quoting::bare).c_str(), error.line,
                 safe_text::quoted_text(error.detail, safe_text::quoting::bare).c_str());
}

namespace {

// The whole file, sized from its status and followed to its end should it grow meanwhile.
bool read_all(int fd, std::size_t expected, std::string& text) {
    text.resize(expected);
    std::size_t done = 0;
    char more[4096];
    for (;;) {
        const bool filled = done == text.size();
        const ssize_t n = filled ? ::read(fd, more, sizeof more)
                                 : ::read(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (filled) text.append(more, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return true;
}

}  // namespace

bool file_identity::operator==(const file_identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

file_identity identity_of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

int32_t load_registry_file(const located_file& found, key& root, bool& exists,
                           file_identity& identity, problem& why) {
    exists = false;
    if (!found.exists()) return platform::status::success;
    const std::string shown = found.directory_path() + "/" + found.name();
    std::string text;
    if (!read_all(found.file(), static_cast<std::size_t>(found.info().st_size), text))
        return system_failure(why, errno, shown);
    if (text.size() > static_cast<std::size_t>(largest_registry_file)) {  // it grew meanwhile
        why.what = cause::too_large;
        why.object = shown;
        return platform::status::corrupt;
    }
    exists = true;
    identity = identity_of(found.info());
    parse_error parsed;
    if (!parse_text(text, root, parsed)) {
        root = key{};
        why.what = cause::unparsable;
        why.line = parsed.line;
        why.detail = parsed.reason;
        why.object = shown;
        return platform::status::corrupt;
    }
    return platform::status::success;
}

}  // namespace registry

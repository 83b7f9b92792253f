// The command's transaction over the registry stand-in's own calls, and the stand-in's reasons in
// words.
#include <sys/stat.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <system_error>

#include "host/cli/registry_check.h"
#include "host/cli/registry_file.h"
#include "host/cli/user_name.h"
#include "platform/linux/registry/file_problem.h"
#include "platform/linux/registry/registry_api.h"
#include "platform/status.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

using registry::cause;

std::string shown(const std::string& text) {
    return safe_text::quoted_text(text, safe_text::quoting::bare);
}

// "a directory", "a FIFO": what stands where a file was looked for.
const char* kind_of(uint32_t file_type) {
    switch (file_type) {
    case S_IFREG:
        return "a file";
    case S_IFDIR:
        return "a directory";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a device";
    }
}

std::string system_reason(int error) { return std::generic_category().message(error); }

std::string process_named(int32_t holder) {
    return holder > 0 ? "process " + std::to_string(holder) : "another process";
}

// What the stand-in told, in words, for a message that already names the registry file `file`.
std::string words_for(int32_t status, const registry_problem& why, const std::string& file) {
    const std::string object = why.object == file ? "it" : shown(why.object);
    switch (static_cast<cause>(why.cause)) {
    case cause::not_regular:
        return why.file_type == S_IFDIR
                   ? "it is a directory"
                   : std::string("it is not a regular file (") + kind_of(why.file_type) + ")";
    case cause::too_large:
        return "it is larger than any registry file (" +
               std::to_string(registry::largest_registry_file >> 20) + " MiB); it is not read";
    case cause::unparsable:
        return "it cannot be parsed at line " + std::to_string(why.line) + ": " + shown(why.detail);
    case cause::foreign_owner:
        return object + " belongs to " + user_name(why.owner) +
               " and lies in a directory where anyone may put files; move the registry file to a "
               "directory of your own";
    case cause::foreign_link:
        return "it is a link of " + user_name(why.owner) +
               " in a directory where anyone may put files, which the system does not follow";
    case cause::planted_lock:
        return "its lock " + object + " is " + kind_of(why.file_type) + " of " +
               user_name(why.owner) +
               ", not a lock of this registry, and this user may not remove it; remove it, or "
               "move the registry file to a directory of your own";
    case cause::lock_wait_ended:
        return "gave up waiting for " + process_named(why.holder) +
               " to finish writing it (see --wait); nothing was changed";
    case cause::moved:
        return "it was moved or replaced while it was being opened; try again";
    case cause::system:
        if (why.system_error == EACCES || why.system_error == EPERM)
            return object + " is not readable by this user";
        return object == "it" ? "it cannot be read (" + system_reason(why.system_error) + ")"
                              : object + ": " + system_reason(why.system_error);
    case cause::none:
        break;
    }
    return "the registry reported status " + std::to_string(status);
}

void tell_waiting(void* context, int32_t holder) {
    const auto* waited = static_cast<const unsigned*>(context);
    std::cerr << "cloudscan-config: waiting for " << process_named(holder)
              << " to finish writing the registry file " << shown(registry_transaction::file_name())
              << " (giving up after " << *waited << " seconds; see --wait)\n";
}

}  // namespace

std::string registry_transaction::file_name() {
    std::string name(4096, '\0');
    uint32_t size = static_cast<uint32_t>(name.size());
    int32_t status = registry_file_name(name.data(), &size);
    if (status == platform::status::more_data) {
        name.resize(size);
        status = registry_file_name(name.data(), &size);
    }
    if (status != platform::status::success) return {};
    name.resize(size - 1);
    return name;
}

std::unique_ptr<registry_transaction> registry_transaction::begin(kind what, unsigned wait_seconds,
                                                                  std::string& error) {
    const std::string file = file_name();
    if (file.empty()) {
        error = "cannot tell where the registry file is: set CLOUDSCAN_REGISTRY or use --registry";
        return nullptr;
    }
    const registry_wait wait{static_cast<int64_t>(wait_seconds) * 1000, tell_waiting,
                             &wait_seconds};
    registry_problem why{};
    const uint32_t stand_in_kind = what == kind::update ? registry_transaction_update
                                   : what == kind::diff ? registry_transaction_scratch
                                                        : registry_transaction_snapshot;
    const int32_t status = registry_begin_transaction_waiting(stand_in_kind, &wait, &why);
    if (status != platform::status::success) {
        error = "cannot use the registry file " + shown(file) + ": " + words_for(status, why, file);
        return nullptr;
    }
    std::unique_ptr<registry_transaction> transaction(new registry_transaction);
    if (what == kind::dry_run) {
        if (std::optional<std::string> problem = registry_write_problem(file)) {
            error = *problem;
            return nullptr;
        }
    }
    return transaction;
}

bool registry_transaction::file_missing() const { return registry_transaction_found_file() == 0; }

registry_transaction::~registry_transaction() { abandon(); }

void registry_transaction::abandon() {
    if (open_) registry_abort_transaction();
    open_ = false;
}

bool registry_transaction::commit(std::string& error) {
    open_ = false;
    const int32_t status = registry_commit_transaction();
    if (status == platform::status::success) return true;
    const char* words = status == platform::status::access_denied
                            ? "this user may not write it"
                            : "the system could not write it (a full disk, or an I/O error)";
    error = "the import was not stored in the registry file " + shown(file_name()) + ": " + words +
            "; the file is as it was";
    return false;
}

}  // namespace cli

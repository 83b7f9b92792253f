// Standard input as a file of the command's own: a new directory of mode 0700 below $TMPDIR (else
// $XDG_RUNTIME_DIR, else /tmp), made and worked on through descriptors, holding one file of mode
// 0600. Whatever the module leaves in the directory goes with it, on every way out the process
// has: the destructor, and the signals that end a command by default. What SIGKILL leaves, the
// next command that makes a copy removes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "host/cli/copy_directory_name.h"
#include "host/cli/standard_stream_messages.h"
#include "host/cli/standard_streams.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/directory_listing.h"

namespace cli {
namespace {

constexpr char copy_name[] = "stdin.xml";
constexpr char standard_input_name[] = "<stdin>";
constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

std::string reason(int error) { return std::generic_category().message(error); }

// What a signal handler needs to remove the copy: only descriptors and a name, set before the
// handlers are and cleared before the descriptors close.
struct removal_for_signals {
    volatile sig_atomic_t armed = 0;
    int parent = -1;
    int directory = -1;
    char directory_name[64] = {};
};
removal_for_signals on_signal;

void remove_and_end(int signal_number) {
    if (on_signal.armed) {
        ::unlinkat(on_signal.directory, copy_name, 0);
        ::unlinkat(on_signal.parent, on_signal.directory_name, AT_REMOVEDIR);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies what `from` holds to its end into `to`, a block at a time; the errno of the read (with
// `reading` set) or of the write that failed, else 0.
int copy_stream(int from, int to, bool& reading) {
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(from, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return 0;
        reading = n < 0;
        if (n < 0) return errno;
        if (!write_all(to, block, static_cast<std::size_t>(n))) return errno != 0 ? errno : EIO;
    }
}

// Removes everything `directory` (open, named `name` in `parent`) holds, then the directory. The
// module reads and writes only plain files there, and a link goes, not what it leads to.
void remove_directory(int parent, const char* name, int directory) {
    if (const platform::directory_listing listing = platform::list_directory(directory)) {
        while (const dirent* entry = ::readdir(listing.get())) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(directory, entry->d_name, 0);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A process of another user's counts as running too.
bool process_running(unsigned long id) {
    return id <= static_cast<unsigned long>(INT32_MAX) &&
           (::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH);
}

// Removes from `parent` the copies of killed commands: this user's directories of the copy's
// name that no command holds locked (a running one holds its own, see `hold`) and whose creator
// is not running or that were untouched for long. Links and other users' entries stay.
void remove_leftover_copies(int parent) {
    const platform::directory_listing entries = platform::list_directory(parent);
    if (!entries) return;
    const int listed = ::dirfd(entries.get());
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::optional<unsigned long> creator = copy_directory::creator(entry->d_name);
        if (!creator) continue;
        const platform::descriptor directory(
            ::openat(listed, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!directory.valid() || ::fstat(directory.get(), &info) != 0 ||
            info.st_uid != ::geteuid() || ::flock(directory.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (process_running(*creator) &&
            now - info.st_mtime <= copy_directory::leftover_age_seconds)
            continue;
        remove_directory(listed, entry->d_name, directory.get());
    }
}

std::string temporary_parent() {
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

}  // namespace

struct command_document::private_copy {
    platform::descriptor parent;
    platform::descriptor directory;
    std::string directory_name;
    struct sigaction before[std::size(ending_signals)] = {};
    bool handled[std::size(ending_signals)] = {};

    ~private_copy() {
        on_signal.armed = 0;
        for (std::size_t i = 0; i < std::size(ending_signals); ++i)
            if (handled[i]) ::sigaction(ending_signals[i], &before[i], nullptr);
        // The export may leave its own temporary beside the copy; the directory is this
        // command's alone, so everything in it goes.
        if (directory.valid())
            remove_directory(parent.get(), directory_name.c_str(), directory.get());
    }

    // Marks the directory in use for as long as the command runs: the kernel lets the lock go
    // with the process however it ends, so a later command tells a leftover from a copy in use
    // without trusting the process id alone. Shared, so that a later command's look at it,
    // holding it exclusively for a moment, cannot take it from under this one.
    void hold() {
        while (::flock(directory.get(), LOCK_SH) != 0 && errno == EINTR) {
        }
    }

    // The signals that end the process by default remove the copy first; one the command was
    // started with ignored stays ignored.
    void arm() {
        on_signal.parent = parent.get();
        on_signal.directory = directory.get();
        std::snprintf(on_signal.directory_name, sizeof on_signal.directory_name, "%s",
                      directory_name.c_str());
        on_signal.armed = 1;
        for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
            if (::sigaction(ending_signals[i], nullptr, &before[i]) != 0 ||
                before[i].sa_handler != SIG_DFL)
                continue;
            struct sigaction removing {};
            removing.sa_handler = remove_and_end;
            sigemptyset(&removing.sa_mask);
            handled[i] = ::sigaction(ending_signals[i], &removing, nullptr) == 0;
        }
    }
};

std::unique_ptr<command_document> command_document::open(const std::string& operand,
                                                         std::string& error) {
    std::unique_ptr<command_document> document(new command_document);
    if (operand != standard_stream_operand) {
        document->path_ = document->name_ = operand;
        return document;
    }
    if (::isatty(STDIN_FILENO)) {
        error = stream_messages::input_is_terminal;
        return nullptr;
    }
    const std::string parent_path = temporary_parent();
    const std::string cannot = stream_messages::cannot_keep_copy_in(parent_path);
    auto copy = std::make_unique<private_copy>();
    copy->parent.reset(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy->parent.valid()) {
        error = cannot + reason(errno);
        return nullptr;
    }
    remove_leftover_copies(copy->parent.get());
    // A name no one has yet: another process's directory is never used.
    std::random_device random;
    for (;;) {
        const std::string name = copy_directory::name(static_cast<unsigned long>(::getpid()),
                                                      static_cast<unsigned long>(random()));
        if (::mkdirat(copy->parent.get(), name.c_str(), 0700) == 0) {
            copy->directory_name = name;
            break;
        }
        if (errno != EEXIST) {
            error = cannot + reason(errno);
            return nullptr;
        }
    }
    copy->directory.reset(::openat(copy->parent.get(), copy->directory_name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy->directory.valid()) {
        error = cannot + reason(errno);
        ::unlinkat(copy->parent.get(), copy->directory_name.c_str(), AT_REMOVEDIR);
        return nullptr;
    }
    copy->hold();
    copy->arm();
    const platform::descriptor file(::openat(copy->directory.get(), copy_name,
                                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             0600));
    if (!file.valid()) {
        error = cannot + reason(errno);
        return nullptr;
    }
    bool reading = false;
    if (const int failed = copy_stream(STDIN_FILENO, file.get(), reading)) {
        error =
            reading ? stream_messages::cannot_read_input(reason(failed)) : cannot + reason(failed);
        return nullptr;
    }
    document->path_ = parent_path + "/" + copy->directory_name + "/" + copy_name;
    document->name_ = standard_input_name;
    document->copy_ = std::move(copy);
    return document;
}

command_document::~command_document() = default;

bool command_document::write_to_standard_output(std::string& error) const {
    const platform::descriptor file(
        ::openat(copy_->directory.get(), copy_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        error = stream_messages::cannot_read_back(reason(errno));
        return false;
    }
    std::cout.flush();
    bool reading = false;
    if (const int failed = copy_stream(file.get(), STDOUT_FILENO, reading)) {
        error = reading ? stream_messages::cannot_read_back(reason(failed))
                        : stream_messages::cannot_write_output(reason(failed));
        return false;
    }
    return true;
}

}  // namespace cli

// Whole-file reads and crash-safe replacement of a file that was read by new contents.
// Paths are byte strings in the ANSI code page (see codepage.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

// Reads the whole file into `contents`; on failure, why it cannot be opened or read.
outcome read_whole_file(const char* path, std::string& contents);

// Why the file that was read may not be replaced, found before anything is written.
struct replacement_refusal {
    enum class reason {
        none,               // nothing stands in the way
        not_the_file_read,  // it is gone, or another file was put in its place
        planted,            // another user's file in a directory where anyone may put files
        read_only,          // no one may write it (Linux: no write bit; Windows: its attribute)
        not_writable,       // this process may not write it
        directory_closed,   // this process may not create the replacement in its directory
        other,              // the system refused for another reason: see `system`
    };
    reason why = reason::none;
    outcome system = outcome::success();  // what the replacement then fails with
    uint32_t owner = 0;                   // planted: the owner's user id
    std::string directory;                // directory_closed: the directory, as the system names it

    explicit operator bool() const { return why != reason::none; }
};

// A file read once and then, perhaps, replaced: its name is resolved once, when it is read, and
// the replacement goes to that very file. What the read resolved is kept: the directory, opened,
// the file's name in it and the file's identity. A symbolic link in the path is followed; once
// the file is read, neither a link nor any other name can redirect the replacement.
class loaded_file {
public:
    loaded_file();
    ~loaded_file();
    loaded_file(const loaded_file&) = delete;
    loaded_file& operator=(const loaded_file&) = delete;

    // Reads the regular file `path` names into `contents` and keeps what it resolved to. On
    // failure (why it cannot be opened or read) there is nothing to replace.
    outcome read(const char* path, std::string& contents);

    // Replaces the file that was read with what `write` puts into the stream it is handed. The
    // bytes go to a temporary file in the same directory that vanishes with the process until
    // it is complete (where the file system offers one); every write and the flush to disk are
    // checked, and only then is the temporary file renamed over the original, so the original is
    // either left byte for byte or wholly replaced. Just before
    // the rename the name must still refer to the file that was read: a file put in its place
    // is never replaced. The file keeps its permission bits, owner and group (when they cannot
    // be kept the replacement is refused rather than handing the file to another owner). A file
    // that was not read, that is gone, that is read-only (on Linux: no write bit for anyone) or
    // that this process may not write, is refused: nothing is ever created. `write` returns
    // false to abandon the replacement. On any failure no temporary file is left and the outcome
    // says why (a file that is gone or was put in the original's place: not_found).
    outcome replace(const std::function<bool(std::FILE* stream)>& write);

    // What would make replace() refuse before it writes anything, asked the same way replace()
    // asks it; reason::none when the replacement would go ahead as far as that.
    replacement_refusal check_replacement() const;

private:
    struct origin;  // what the read resolved, as each system knows it
    std::unique_ptr<origin> origin_;
};

}  // namespace platform

// Whole-file reads and crash-safe replacement of a file by new contents.
// Paths are byte strings in the ANSI code page (see codepage.h).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Reads the whole file into `contents`. False when it cannot be opened or read.
bool read_whole_file(const char* path, std::string& contents);

// Replaces the file named by `path` with what `write` puts into the stream it is handed. The
// bytes go to a temporary file in the same directory, every write, the flush and the close are
// checked, the data is flushed to disk and the temporary file is renamed over the original, so the
// original is either left byte for byte or wholly replaced. A symbolic link is followed and the
// file it names is replaced; the file keeps its permission bits, owner and group (when they cannot
// be kept the replacement is refused rather than handing the file to another owner). A missing
// target, or one that this process may not write, is refused: nothing is ever created. `write`
// returns false to abandon the replacement. On any failure the temporary file is removed and
// false returned.
bool replace_file(const char* path, const std::function<bool(std::FILE* stream)>& write);

}  // namespace platform

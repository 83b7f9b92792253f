// The registry file on disk: where it is, who may write it, and the two ways to use it. Every
// operation reads the file anew, so what one process commits the next one sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/registry/key_tree.h"

namespace registry {

// $CLOUDSCAN_REGISTRY, else $XDG_STATE_HOME/cloudscan-config/registry.txt, else
// ~/.local/state/cloudscan-config/registry.txt; looked up at every call. Empty when there is no
// home directory to put it in.
std::string registry_file_path();

// False when this process may not write the file: the file, or the directory that holds it (or
// would hold it, the nearest existing one when it does not exist yet), is not writable.
bool may_write(const std::string& path);

// Hands `read` the current tree under a shared lock. A missing file is an empty registry; a file
// that cannot be read or parsed shows an empty one too (a broken file is reported on stderr).
int32_t read_registry(const std::string& path, const std::function<int32_t(const key& root)>& read);

// One transaction: exclusive lock, fresh read, `change`, and when it reports a change a new file
// written beside the old one, flushed to disk and renamed over it. The file is never written when
// it cannot be parsed (status_corrupt) or this process may not write it (status_access_denied).
int32_t change_registry(const std::string& path,
                        const std::function<int32_t(key& root, bool& changed)>& change);

}  // namespace registry

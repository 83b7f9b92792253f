// A copy of a registry key's tree into a volatile one, for a dry run to work on, and the owner of
// the keys it opens.
#pragma once

#include <windows.h>

namespace cli {

// A key opened into out(), closed with the object or by close().
class opened_key {
public:
    opened_key() = default;
    ~opened_key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    opened_key(const opened_key&) = delete;
    opened_key& operator=(const opened_key&) = delete;
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }
    void close() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// Copies every value of `from` (its name, type and bytes exactly as stored, a value of no name
// included) into `to`, then each sub-key of `from`, to any depth, into a sub-key of the same name
// below `to`. The sub-keys are created volatile: a volatile key may only have volatile sub-keys,
// and none of them outlives the system's next restart. `from` needs KEY_READ. ERROR_SUCCESS, or
// the first status that stopped the copy (what was copied until then stays in `to`).
LSTATUS copy_key_tree(HKEY from, HKEY to);

}  // namespace cli

// The module's registry key object: it holds the key below which the next operation works and
// closes the key it opened when it is destroyed.
#pragma once

#include <cstdint>

#include "platform/registry.h"

class CRegistry {
public:
    // Starts at HKEY_LOCAL_MACHINE.
    CRegistry();
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Makes HKEY_LOCAL_MACHINE current again; the current key is not closed.
    void Reset();
    // Opens a sub-key of the current key with read and write access, which it then replaces; on
    // failure the current key stays.
    bool OpenKey(const char16_t* sub_key);
    // Opens or creates a sub-key of the current key, as OpenKey does.
    bool CreateKey(const char16_t* sub_key);
    // Writes a REG_DWORD under the current key; true when it was written.
    bool SetDwordValue(const char16_t* name, uint32_t value);
    // Closes the current key, if any, and leaves none.
    void Close();

    HKEY CurrentKey() const { return current_key_; }
    // The registry's status of the last open or create: why it failed, when it did.
    int32_t LastStatus() const { return last_status_; }

private:
    bool finish(int32_t status, HKEY previous_key);

    HKEY current_key_ = nullptr;
    int32_t last_status_ = platform::status::success;
};

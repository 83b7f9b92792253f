// The module's registry key object: it holds the key below which the next operation works and
// closes the keys it owns when it is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

class CRegistry {
public:
    // Starts at HKEY_LOCAL_MACHINE, with an empty key list and path, writable.
    CRegistry();
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Closes the owned keys, first to last, and makes HKEY_LOCAL_MACHINE current again.
    void Reset();
    // Opens a sub-key of the current key, which it then replaces; on failure the current key stays.
    bool OpenKey(const char16_t* sub_key);
    // Opens or creates a sub-key of the current key, as OpenKey does; fails when read-only.
    bool CreateKey(const char16_t* sub_key);
    // Writes a REG_DWORD under the current key; true when it was written. Nothing when read-only.
    bool SetDwordValue(const char16_t* name, uint32_t value);
    // Closes the current key, if any, and leaves none.
    void Close();

    HKEY CurrentKey() const { return current_key_; }
    // Read-only: opens ask for KEY_READ alone, creates fail and values are not written.
    void SetReadOnly(bool read_only) { read_only_ = read_only ? 1 : 0; }

private:
    uint32_t access() const;
    bool finish(int32_t status, HKEY previous_key);
    void close_owned_keys();

    int32_t status_ = 0;  // of the last open or create; nothing reads it
    uint32_t word_1_ = 0;  // cleared by every open and create, otherwise unused
    uint32_t word_2_ = 0;
    HKEY current_key_ = nullptr;
    std::vector<HKEY> key_list_;  // further owned keys; nothing in the module adds any
    std::u16string path_;         // the sub-key last handed to OpenKey
    uint32_t read_only_ = 0;
};

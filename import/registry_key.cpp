#include "import/registry_key.h"

#include <new>

CRegistry::CRegistry() { Reset(); }

CRegistry::~CRegistry() {
    Close();
    close_owned_keys();
}

void CRegistry::close_owned_keys() {
    for (HKEY key : key_list_) platform::reg_close_key(key);
    key_list_.clear();
}

void CRegistry::Reset() {
    close_owned_keys();
    current_key_ = platform::local_machine_key();
}

uint32_t CRegistry::access() const {
    return read_only_ != 0 ? platform::key_read : platform::key_read | platform::key_write;
}

bool CRegistry::finish(int32_t status, HKEY previous_key) {
    status_ = status;
    word_1_ = 0;
    word_2_ = 0;
    if (status != platform::reg_success) current_key_ = previous_key;
    return status == platform::reg_success;
}

bool CRegistry::OpenKey(const char16_t* sub_key) {
    // The path is kept for reference only; no room to keep it is no reason not to open the key.
    try {
        path_ = sub_key;
    } catch (const std::bad_alloc&) {
        path_.clear();
    }
    const HKEY previous_key = current_key_;
    return finish(platform::reg_open_key(previous_key, sub_key, access(), &current_key_), previous_key);
}

bool CRegistry::CreateKey(const char16_t* sub_key) {
    if (read_only_ != 0) return false;
    const HKEY previous_key = current_key_;
    return finish(platform::reg_create_key(previous_key, sub_key, access(), &current_key_), previous_key);
}

bool CRegistry::SetDwordValue(const char16_t* name, uint32_t value) {
    if (read_only_ != 0) return false;
    // REG_DWORD is little-endian, as the value is in memory on every system the module runs on.
    return platform::reg_set_value(current_key_, name, platform::reg_dword, &value, sizeof value) ==
           platform::reg_success;
}

void CRegistry::Close() {
    if (current_key_ == nullptr) return;
    // The predefined root is not ours to close: only a key this object opened is.
    if (current_key_ != platform::local_machine_key()) platform::reg_close_key(current_key_);
    current_key_ = nullptr;
}

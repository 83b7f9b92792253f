#include "import/registry_key.h"

namespace {

// Every open and create asks for reading and writing together.
constexpr uint32_t read_write_access = platform::key_read | platform::key_write;

}  // namespace

CRegistry::CRegistry() { Reset(); }

CRegistry::~CRegistry() { Close(); }

void CRegistry::Reset() { current_key_ = platform::local_machine_key(); }

bool CRegistry::finish(int32_t status, HKEY previous_key) {
    last_status_ = status;
    if (status != platform::status::success) current_key_ = previous_key;
    return status == platform::status::success;
}

bool CRegistry::OpenKey(const char16_t* sub_key) {
    const HKEY previous_key = current_key_;
    return finish(platform::reg_open_key(previous_key, sub_key, read_write_access, &current_key_),
                  previous_key);
}

bool CRegistry::CreateKey(const char16_t* sub_key) {
    const HKEY previous_key = current_key_;
    return finish(platform::reg_create_key(previous_key, sub_key, read_write_access, &current_key_),
                  previous_key);
}

bool CRegistry::SetDwordValue(const char16_t* name, uint32_t value) {
    // REG_DWORD is little-endian, as the value is in memory on every system the module runs on.
    return platform::reg_set_value(current_key_, name, platform::reg_dword, &value, sizeof value) ==
           platform::status::success;
}

void CRegistry::Close() {
    if (current_key_ == nullptr) return;
    // The predefined root is not ours to close: only a key this object opened is.
    if (current_key_ != platform::local_machine_key()) platform::reg_close_key(current_key_);
    current_key_ = nullptr;
}

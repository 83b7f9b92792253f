// Typed values below an open registry key, and the multi-string blocks of the record, all through
// the platform's registry and heap so the same code runs over the real registry on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/registry.h"

namespace korvel {

struct key_closer {
    void operator()(HKEY key) const { platform::reg_close_key(key); }
};
using unique_key = std::unique_ptr<HKEY__, key_closer>;

using platform::heap_block;

// A REG_DWORD of exactly four bytes; anything else leaves `number` as it is.
int32_t read_dword(HKEY key, const char16_t* name, uint32_t& number);
int32_t write_dword(HKEY key, const char16_t* name, uint32_t number);

// A REG_MULTI_SZ as a runtime-heap block that always ends in two NULs, however the stored
// bytes end.
int32_t read_multi_string(HKEY key, const char16_t* name, heap_block<char16_t>& block);
int32_t write_multi_string(HKEY key, const char16_t* name,
                           const std::vector<std::u16string>& items);

}  // namespace korvel

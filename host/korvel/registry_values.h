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

struct heap_releaser {
    void operator()(void* block) const { platform::crt_free(block); }
};
template <typename T>
using heap_block = std::unique_ptr<T, heap_releaser>;

// A REG_DWORD of exactly four bytes; anything else leaves `number` as it is.
int32_t read_dword(HKEY key, const char16_t* name, uint32_t& number);
int32_t write_dword(HKEY key, const char16_t* name, uint32_t number);

// A REG_MULTI_SZ as a runtime-heap block that always ends in two NULs, however the stored
// bytes end.
int32_t read_multi_string(HKEY key, const char16_t* name, heap_block<char16_t>& block);
int32_t write_multi_string(HKEY key, const char16_t* name, const std::vector<std::u16string>& items);

// The strings of a multi-string block, up to its first empty string; null is the empty list.
std::vector<std::u16string> items_of(const char16_t* block);
// A runtime-heap multi-string block of `items` (an empty list is one NUL); null when out of memory.
heap_block<char16_t> make_block(const std::vector<std::u16string>& items);

}  // namespace korvel

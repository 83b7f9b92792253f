// The record's multi-string blocks: NUL-terminated UTF-16 strings ended by one more NUL, on the
// runtime heap the module and the host library share. An empty list is a block whose first unit
// is NUL; a null pointer counts as an empty list.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"

// A new block holding `items` in order (an empty list is one NUL); null when memory is exhausted.
inline platform::heap_block<char16_t> make_multi_string_block(const std::vector<std::u16string>& items) {
    std::size_t units = 1;
    for (const auto& item : items) units += item.size() + 1;
    platform::heap_block<char16_t> block(static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t))));
    if (!block) return block;
    char16_t* next = block.get();
    for (const auto& item : items) {
        std::memcpy(next, item.data(), item.size() * sizeof(char16_t));
        next += item.size() + 1;
    }
    return block;
}

// The strings of a block, up to its first empty one.
inline std::vector<std::u16string> multi_string_items(const char16_t* block) {
    std::vector<std::u16string> items;
    if (block == nullptr) return items;
    while (*block != u'\0') {
        items.emplace_back(block);
        block += items.back().size() + 1;
    }
    return items;
}

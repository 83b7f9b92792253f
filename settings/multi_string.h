// The record's multi-string blocks: NUL-terminated UTF-16 strings ended by one more NUL, on the
// runtime heap the module and the host library share. An empty list is a block whose first unit
// is NUL; a null pointer counts as an empty list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"

// The code units of the block holding `items`, its final NUL included; an empty list takes
// `empty_units` (the set form of the import writes two NULs).
template <typename Items>
std::size_t multi_string_units(const Items& items, std::size_t empty_units = 1) {
    std::size_t units = 1;
    for (const std::u16string_view item : items) units += item.size() + 1;
    return std::max(units, empty_units);
}

// A new block holding `items` (strings or views, in an indexable sequence) in order, of
// multi_string_units; null when memory is exhausted.
template <typename Items>
platform::heap_block<char16_t> make_multi_string_block(const Items& items,
                                                       std::size_t empty_units = 1) {
    const std::size_t units = multi_string_units(items, empty_units);
    platform::heap_block<char16_t> block(
        static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t))));
    if (!block) return block;
    char16_t* next = block.get();
    // A long sorted list of views lies all over memory: the strings a few places ahead are
    // fetched into the cache early.
    constexpr std::size_t ahead = 8;
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
        if (i + ahead < count) __builtin_prefetch(std::u16string_view(items[i + ahead]).data());
#endif
        const std::u16string_view item = items[i];
        std::memcpy(next, item.data(), item.size() * sizeof(char16_t));
        next += item.size() + 1;
    }
    return block;
}

// How many strings a block holds, up to its first empty one.
inline std::size_t multi_string_count(const char16_t* block) {
    std::size_t count = 0;
    for (; block != nullptr && *block != u'\0';
         block += std::char_traits<char16_t>::length(block) + 1)
        ++count;
    return count;
}

// The strings of a block as views of it, up to its first empty one.
inline std::vector<std::u16string_view> multi_string_views(const char16_t* block) {
    std::vector<std::u16string_view> items;
    if (block == nullptr) return items;
    while (*block != u'\0') {
        items.emplace_back(block);
        block += items.back().size() + 1;
    }
    return items;
}

// The strings of a block, up to its first empty one.
inline std::vector<std::u16string> multi_string_items(const char16_t* block) {
    std::vector<std::u16string> items;
    for (const std::u16string_view item : multi_string_views(block)) items.emplace_back(item);
    return items;
}

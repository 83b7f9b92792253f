// The order of a stored path list: ordinal, code unit by code unit as unsigned 16-bit numbers, the
// first difference deciding and a prefix first, with equal paths merged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class path_sorter {
public:
    // Puts the paths in that order and leaves each distinct path once. The time grows with the
    // paths' lengths and not faster than their number, whatever order they come in: a radix sort
    // on eight code units at a time, starting behind the prefix they all share. The sorter keeps
    // its working memory for the next list. Throws std::bad_alloc when memory runs out.
    void sort_distinct(std::vector<std::u16string_view>& paths);

    struct keyed_path {
        uint64_t high;  // units depth to depth + 3, the first in the top bits
        uint64_t low;   // units depth + 4 to depth + 7
        const char16_t* units;
        uint64_t length : 63;
        uint64_t repeat : 1;  // equal to the entry before it, once sorted
    };

private:
    std::vector<keyed_path> entries_;
    std::vector<keyed_path> scratch_;
};

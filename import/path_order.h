// The order of a stored path list: ordinal, code unit by code unit as unsigned 16-bit numbers, the
// first difference deciding and a prefix first, with equal paths merged.
#pragma once

#include <string_view>
#include <vector>

// Puts the paths in that order and leaves each distinct path once. The time grows with the
// paths' lengths and not faster than their number, whatever order they come in: a radix sort
// on eight code units at a time, starting behind the prefix they all share. Its working memory
// is released before it returns, so that the block the caller then builds from the sorted paths
// does not come on top of it. Throws std::bad_alloc when memory runs out.
void sort_distinct(std::vector<std::u16string_view>& paths);

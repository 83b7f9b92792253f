// The paths are sorted by keys of eight code units (two 64-bit words, the first unit in the top
// bits, a unit past a path's end counting as 0, below every unit a path can hold: a text read from
// the document never holds U+0000). The keys are taken behind the prefix that all paths of a range
// share, radix-sorted a byte at a time (bytes that are the same in every key are skipped, like the
// upper halves of ASCII units), and the paths whose keys tie are sorted again, behind their own
// shared prefix, the same way. Small ranges are sorted by comparison. Each entry carries its path,
// so that only ties ever read a path again once its first key is taken; repeats are found the same
// way, by their keys, and the merged list is read from the entries in order.
#include "import/path_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t key_units = 8;
// Below this many paths a comparison sort costs less than the radix passes and their counts.
constexpr std::size_t small_range = 256;

struct keyed_path {
    uint64_t high;  // units depth to depth + 3, the first in the top bits
    uint64_t low;   // units depth + 4 to depth + 7
    const char16_t* units;
    uint64_t length : 63;
    uint64_t repeat : 1;  // equal to the entry before it, once sorted
};

std::u16string_view path_of(const keyed_path& entry) { return {entry.units, entry.length}; }

bool same_key(const keyed_path& a, const keyed_path& b) { return a.high == b.high && a.low == b.low; }

// Ordinal order of two paths that agree on their first `from` units. Equal stretches are skipped
// four units at a time.
bool ordinal_less(std::u16string_view a, std::u16string_view b, std::size_t from) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = from;
    for (; i + 4 <= common; i += 4) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) break;
    }
    for (; i < common; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return a.size() < b.size();
}

// How many units from `from` on all paths of the range share (every one is at least that long).
std::size_t shared_units(const keyed_path* first, const keyed_path* last, std::size_t from) {
    const std::u16string_view model = path_of(*first);
    std::size_t shared = model.size() - from;
    for (const keyed_path* entry = first + 1; entry != last && shared > 0; ++entry) {
        const std::u16string_view path = path_of(*entry);
        const std::size_t limit = std::min(shared, path.size() - from);
        std::size_t i = 0;
        while (i < limit && path[from + i] == model[from + i]) ++i;
        shared = i;
    }
    return shared;
}

// Four units as one word, the first in the top bits.
uint64_t key_word(const char16_t* units) {
    return uint64_t{units[0]} << 48 | uint64_t{units[1]} << 32 | uint64_t{units[2]} << 16 | units[3];
}

void set_key(keyed_path& entry, std::size_t depth) {
    if (entry.length >= depth + key_units) {
        entry.high = key_word(entry.units + depth);
        entry.low = key_word(entry.units + depth + 4);
        return;
    }
    char16_t units[key_units] = {};
    for (std::size_t k = 0; depth + k < entry.length; ++k) units[k] = entry.units[depth + k];
    entry.high = key_word(units);
    entry.low = key_word(units + 4);
}

// Sorts the range by its keys with a least-significant-digit radix sort, a byte at a time, the
// low word's bytes first; bytes in which no two keys differ are skipped. One pass finds the bytes
// that vary, a second counts their values, and each of them then takes one stable scatter. Returns
// where the sorted range ended up: `range` or `scratch`.
keyed_path* radix_sort(keyed_path* range, keyed_path* scratch, std::size_t count) {
    uint64_t any[2] = {0, 0}, all[2] = {~uint64_t{0}, ~uint64_t{0}};
    for (std::size_t i = 0; i < count; ++i) {
        any[0] |= range[i].low;
        all[0] &= range[i].low;
        any[1] |= range[i].high;
        all[1] &= range[i].high;
    }
    // The varying bytes, least significant first: word 0 is the low word.
    struct digit {
        uint64_t keyed_path::*word;
        unsigned shift;
    };
    digit digits[16];
    std::size_t digit_count = 0;
    for (int w = 0; w < 2; ++w)
        for (unsigned shift = 0; shift < 64; shift += 8)
            if ((((any[w] ^ all[w]) >> shift) & 0xFF) != 0)
                digits[digit_count++] = {w == 0 ? &keyed_path::low : &keyed_path::high, shift};

    std::vector<std::array<std::size_t, 256>> counts(digit_count, std::array<std::size_t, 256>{});
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t d = 0; d < digit_count; ++d) ++counts[d][(range[i].*digits[d].word >> digits[d].shift) & 0xFF];

    keyed_path* from = range;
    keyed_path* to = scratch;
    for (std::size_t d = 0; d < digit_count; ++d) {
        std::size_t next = 0;
        for (std::size_t& start : counts[d]) next += std::exchange(start, next);
        const uint64_t keyed_path::*word = digits[d].word;
        const unsigned shift = digits[d].shift;
        for (std::size_t i = 0; i < count; ++i) to[counts[d][(from[i].*word >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

struct pending_range {
    std::size_t first;
    std::size_t last;
    std::size_t depth;  // units in which every path of the range agrees
};

}  // namespace

void sort_distinct(std::vector<std::u16string_view>& paths) {
    if (paths.size() < 2) return;  // in order, and nothing to merge
    std::vector<keyed_path> entries(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) entries[i] = {0, 0, paths[i].data(), paths[i].size(), false};
    std::vector<keyed_path> scratch(paths.size());

    std::vector<pending_range> pending{{0, entries.size(), 0}};
    while (!pending.empty()) {
        const pending_range range = pending.back();
        pending.pop_back();
        keyed_path* first = entries.data() + range.first;
        keyed_path* last = entries.data() + range.last;
        const std::size_t count = range.last - range.first;
        if (count <= small_range) {
            std::sort(first, last, [&range](const keyed_path& a, const keyed_path& b) {
                return ordinal_less(path_of(a), path_of(b), range.depth);
            });
            for (keyed_path* entry = first + 1; entry < last; ++entry) entry->repeat = path_of(*entry) == path_of(entry[-1]);
            continue;
        }
        const std::size_t depth = range.depth + shared_units(first, last, range.depth);
        for (keyed_path* entry = first; entry != last; ++entry) set_key(*entry, depth);
        const keyed_path* sorted = radix_sort(first, scratch.data() + range.first, count);
        if (sorted != first) {
            // The whole list changes places with the scratch space instead of being copied back.
            if (count == entries.size()) {
                entries.swap(scratch);
                first = entries.data();
                last = first + count;
            } else {
                std::copy(sorted, sorted + count, first);
            }
        }
        // Paths whose keys tie agree on eight more units. Where one of them goes on past those, the
        // tie is sorted again behind them; where none does, the tie is a run of equal paths.
        for (keyed_path* tie = first; tie != last;) {
            keyed_path* end = tie + 1;
            bool goes_on = tie->length > depth + key_units;
            for (; end != last && same_key(*end, *tie); ++end) goes_on = goes_on || end->length > depth + key_units;
            if (end - tie > 1 && goes_on) {
                pending.push_back({static_cast<std::size_t>(tie - entries.data()),
                                   static_cast<std::size_t>(end - entries.data()), depth + key_units});
            } else {
                for (keyed_path* repeat = tie + 1; repeat != end; ++repeat) repeat->repeat = true;
            }
            tie = end;
        }
    }

    paths.clear();
    for (const keyed_path& entry : entries)
        if (!entry.repeat) paths.push_back(path_of(entry));
}

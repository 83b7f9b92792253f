// The paths are sorted by keys of eight code units (two 64-bit words, the first unit in the top
// bits, a unit past a path's end counting as 0, below every unit a path can hold: a text read from
// the document never holds U+0000), taken behind the prefix that all paths share.
//
// A long list is sorted by its keys packed small. Of the sixteen bytes of a key, most are the same
// in every path (the upper halves of ASCII units, a shared tail) and the others take few values (a
// path's digits, its separators). A first pass notes which values each byte takes; each byte then
// stands for its rank among those values, in as few bits as that needs, and the ranks, most
// significant byte first, make one 64-bit number ordered as the keys are. The numbers are sorted
// with their path's place by a least-significant-digit radix sort of up to eleven bits a digit:
// three or four passes over 16-byte pairs for a list of numbered paths, where sorting the keys
// themselves took one pass per varying byte over 32-byte entries. What the lists cost per path then
// stays near what it costs when everything fits in the cache. Paths whose keys tie are sorted
// again behind those eight units, a list whose ranks need more than 64 bits the general way.
//
// The general way radix-sorts entries that carry the key and the path, a byte at a time (bytes
// that are the same in every key are skipped), and sorts the paths whose keys tie again, behind
// their own shared prefix, the same way. Small ranges are sorted by comparison. Repeats are found
// by their keys, and the merged list is read from the entries in order.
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
std::u16string_view path_of(std::u16string_view path) { return path; }

bool same_key(const keyed_path& a, const keyed_path& b) {
    return a.high == b.high && a.low == b.low;
}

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

// How many units from `from` on all the paths share (every one is at least that long).
template <typename Path>
std::size_t shared_units(const Path* first, const Path* last, std::size_t from) {
    const std::u16string_view model = path_of(*first);
    std::size_t shared = model.size() - from;
    for (const Path* entry = first + 1; entry != last && shared > 0; ++entry) {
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
    return uint64_t{units[0]} << 48 | uint64_t{units[1]} << 32 | uint64_t{units[2]} << 16 |
           units[3];
}

// The key of `path` at `depth`: its units depth to depth + 7.
std::pair<uint64_t, uint64_t> key_of(std::u16string_view path, std::size_t depth) {
    if (path.size() >= depth + key_units)
        return {key_word(path.data() + depth), key_word(path.data() + depth + 4)};
    char16_t units[key_units] = {};
    for (std::size_t k = 0; depth + k < path.size(); ++k) units[k] = path[depth + k];
    return {key_word(units), key_word(units + 4)};
}

void set_key(keyed_path& entry, std::size_t depth) {
    const auto [high, low] = key_of(path_of(entry), depth);
    entry.high = high;
    entry.low = low;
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
        for (std::size_t d = 0; d < digit_count; ++d)
            ++counts[d][(range[i].*digits[d].word >> digits[d].shift) & 0xFF];

    keyed_path* from = range;
    keyed_path* to = scratch;
    for (std::size_t d = 0; d < digit_count; ++d) {
        std::size_t next = 0;
        for (std::size_t& start : counts[d]) next += std::exchange(start, next);
        const uint64_t keyed_path::*word = digits[d].word;
        const unsigned shift = digits[d].shift;
        for (std::size_t i = 0; i < count; ++i)
            to[counts[d][(from[i].*word >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

struct pending_range {
    std::size_t first;
    std::size_t last;
    std::size_t depth;  // units in which every path of the range agrees
};

// The general way (see the top), for any list.
void sort_by_entries(std::vector<std::u16string_view>& paths) {
    std::vector<keyed_path> entries(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        entries[i] = {0, 0, paths[i].data(), paths[i].size(), false};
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
            for (keyed_path* entry = first + 1; entry < last; ++entry)
                entry->repeat = path_of(*entry) == path_of(entry[-1]);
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
            for (; end != last && same_key(*end, *tie); ++end)
                goes_on = goes_on || end->length > depth + key_units;
            if (end - tie > 1 && goes_on) {
                pending.push_back({static_cast<std::size_t>(tie - entries.data()),
                                   static_cast<std::size_t>(end - entries.data()),
                                   depth + key_units});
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

// A key's packed ranks, and the path's place in the list. Before the ranks are known, the key
// itself: its high word in `ranks` and its low word in `place`.
struct packed_key {
    uint64_t ranks;
    uint64_t place;
};

// One of the key's bytes that varies over the list: where it lies, and for each of its values the
// rank among the values it takes, in `width` bits.
struct varying_byte {
    bool in_high_word;
    unsigned shift;
    unsigned width;
    uint8_t rank_of[256];
};

// The bytes of the keys that vary, the most significant first, with their ranks; none when all
// ranks together need more than 64 bits. `keys` hold the keys as packed_key does before ranking.
std::vector<varying_byte> varying_bytes(const std::vector<packed_key>& keys) {
    uint64_t any[2] = {0, 0}, all[2] = {~uint64_t{0}, ~uint64_t{0}};
    for (const packed_key& key : keys) {
        any[0] |= key.ranks;
        all[0] &= key.ranks;
        any[1] |= key.place;
        all[1] &= key.place;
    }
    std::vector<varying_byte> bytes;
    for (int w = 0; w < 2; ++w)
        for (unsigned shift = 64; shift > 0;) {
            shift -= 8;
            if ((((any[w] ^ all[w]) >> shift) & 0xFF) != 0) bytes.push_back({w == 0, shift, 0, {}});
        }
    // The values each varying byte takes, as 256 bits.
    std::vector<std::array<uint64_t, 4>> seen(bytes.size(), std::array<uint64_t, 4>{});
    for (const packed_key& key : keys)
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            const unsigned value =
                static_cast<unsigned>((bytes[b].in_high_word ? key.ranks : key.place) >>
                                      bytes[b].shift) &
                0xFF;
            seen[b][value / 64] |= uint64_t{1} << (value % 64);
        }
    unsigned total = 0;
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        unsigned rank = 0;
        for (unsigned value = 0; value < 256; ++value) {
            bytes[b].rank_of[value] = static_cast<uint8_t>(rank);
            if ((seen[b][value / 64] >> (value % 64) & 1) != 0) ++rank;
        }
        while ((1u << bytes[b].width) < rank) ++bytes[b].width;
        total += bytes[b].width;
    }
    if (total > 64) bytes.clear();
    return bytes;
}

// Sorts the pairs by their ranks, of which the low `bits` vary, with a least-significant-digit
// radix sort of at most eleven bits a digit. Returns where they ended up: `pairs` or `scratch`.
packed_key* sort_by_ranks(packed_key* pairs, packed_key* scratch, std::size_t count,
                          unsigned bits) {
    constexpr unsigned widest_digit = 11;
    const unsigned passes = (bits + widest_digit - 1) / widest_digit;
    if (passes == 0) return pairs;
    const unsigned digit_bits = (bits + passes - 1) / passes;
    const uint64_t digit_mask = (uint64_t{1} << digit_bits) - 1;
    std::vector<std::size_t> counts(std::size_t{passes} << digit_bits);
    for (std::size_t i = 0; i < count; ++i)
        for (unsigned d = 0; d < passes; ++d)
            ++counts[(std::size_t{d} << digit_bits) +
                     ((pairs[i].ranks >> (d * digit_bits)) & digit_mask)];
    packed_key* from = pairs;
    packed_key* to = scratch;
    for (unsigned d = 0; d < passes; ++d) {
        std::size_t* const start = counts.data() + (std::size_t{d} << digit_bits);
        std::size_t next = 0;
        for (std::size_t value = 0; value <= digit_mask; ++value)
            next += std::exchange(start[value], next);
        const unsigned shift = d * digit_bits;
        for (std::size_t i = 0; i < count; ++i)
            to[start[(from[i].ranks >> shift) & digit_mask]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

// The packed way (see the top); false, with the list untouched, when the ranks do not fit in 64
// bits.
bool sort_by_packed_keys(std::vector<std::u16string_view>& paths) {
    const std::size_t count = paths.size();
    const std::size_t depth = shared_units(paths.data(), paths.data() + count, 0);
    std::vector<packed_key> pairs(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [high, low] = key_of(paths[i], depth);
        pairs[i] = {high, low};
    }
    const std::vector<varying_byte> bytes = varying_bytes(pairs);
    if (bytes.empty() && count > 1) {
        // Either the ranks do not fit, or all keys are alike: the general way sorts both.
        return false;
    }
    unsigned bits = 0;
    for (const varying_byte& byte : bytes) bits += byte.width;
    for (std::size_t i = 0; i < count; ++i) {
        uint64_t ranks = 0;
        for (const varying_byte& byte : bytes)
            ranks =
                ranks << byte.width |
                byte.rank_of[((byte.in_high_word ? pairs[i].ranks : pairs[i].place) >> byte.shift) &
                             0xFF];
        pairs[i] = {ranks, i};
    }
    std::vector<packed_key> scratch(count);
    const packed_key* sorted = sort_by_ranks(pairs.data(), scratch.data(), count, bits);
    // The other buffer keeps the list as it came (a path's units as a number, and its length),
    // so that the sorted list is written over the caller's and no third buffer is needed.
    std::vector<packed_key>& unsorted = sorted == pairs.data() ? scratch : pairs;
    for (std::size_t i = 0; i < count; ++i)
        unsorted[i] = {reinterpret_cast<uintptr_t>(paths[i].data()), paths[i].size()};
    const auto path_at = [&unsorted](std::size_t place) {
        return std::u16string_view(reinterpret_cast<const char16_t*>(unsorted[place].ranks),
                                   unsorted[place].place);
    };

    paths.clear();
    for (std::size_t i = 0; i < count;) {
#if defined(__GNUC__)
        // A long list's paths are read all over it: ask for them a little ahead.
        constexpr std::size_t ahead = 16;
        if (i + ahead < count) __builtin_prefetch(&unsorted[sorted[i + ahead].place]);
#endif
        // Equal ranks are equal keys: the paths agree on eight units behind the shared prefix.
        std::size_t end = i + 1;
        bool goes_on = path_at(sorted[i].place).size() > depth + key_units;
        for (; end < count && sorted[end].ranks == sorted[i].ranks; ++end)
            goes_on = goes_on || path_at(sorted[end].place).size() > depth + key_units;
        if (end - i > 1 && goes_on) {
            std::vector<std::u16string_view> tie;
            tie.reserve(end - i);
            for (std::size_t k = i; k < end; ++k) tie.push_back(path_at(sorted[k].place));
            sort_by_entries(tie);
            paths.insert(paths.end(), tie.begin(), tie.end());
        } else {
            // A run of equal paths, or one path.
            paths.push_back(path_at(sorted[i].place));
        }
        i = end;
    }
    return true;
}

}  // namespace

void sort_distinct(std::vector<std::u16string_view>& paths) {
    if (paths.size() < 2) return;  // in order, and nothing to merge
    if (paths.size() > small_range && sort_by_packed_keys(paths)) return;
    sort_by_entries(paths);
}

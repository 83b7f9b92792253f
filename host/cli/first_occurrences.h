// The node that first gave each text of a list, for the check's "the same path as the item at".
// A list runs to millions of items, so the texts are not copied and no item costs an allocation
// of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

class TiXmlNode;

namespace cli {

class first_occurrences {
public:
    // The node that gave `text` before, or null when none did: then `node` is kept as its first.
    // The characters of `text` must stay in place until clear(). Throws std::bad_alloc.
    const TiXmlNode* first(std::u16string_view text, const TiXmlNode& node);

    void clear();

private:
    // Open addressing, linear probing, at most half full; each slot keeps part of its text's hash,
    // so most probes never read the text.
    struct slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;  // its index in entries_ plus one; 0 for an empty slot
    };
    struct entry {
        std::u16string_view text;
        const TiXmlNode* node;
    };
    void grow();

    std::deque<entry> entries_;  // grows without copying what it holds
    std::vector<slot> slots_;    // a power of two of them
};

}  // namespace cli

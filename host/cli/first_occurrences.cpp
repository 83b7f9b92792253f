#include "host/cli/first_occurrences.h"

#include <functional>
#include <stdexcept>

namespace cli {

const TiXmlNode* first_occurrences::first(std::u16string_view text, const TiXmlNode& node) {
    if (entries_.size() * 2 >= slots_.size()) grow();
    const auto hash = static_cast<std::uint32_t>(std::hash<std::u16string_view>()(text));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        slot& s = slots_[at];
        if (s.entry == 0) {
            entries_.push_back({text, &node});
            s = {hash, static_cast<std::uint32_t>(entries_.size())};
            return nullptr;
        }
        if (s.hash == hash && entries_[s.entry - 1].text == text) return entries_[s.entry - 1].node;
    }
}

void first_occurrences::clear() {
    entries_.clear();
    slots_.assign(slots_.size(), slot{});
}

void first_occurrences::grow() {
    // A slot's place comes from its 32 bits of hash alone, which address up to 2^32 slots.
    if (slots_.size() >= (std::size_t{1} << 32))
        throw std::length_error("too many items in one list");
    std::vector<slot> larger(slots_.empty() ? 64 : slots_.size() * 2);
    const std::size_t mask = larger.size() - 1;
    for (const slot& s : slots_) {
        if (s.entry == 0) continue;
        std::size_t at = s.hash & mask;
        while (larger[at].entry != 0) at = (at + 1) & mask;
        larger[at] = s;
    }
    slots_.swap(larger);
}

}  // namespace cli

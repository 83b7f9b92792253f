#include "host/cli/settings_difference.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace cli {
namespace {

using source_key = std::pair<std::u16string_view, std::u16string_view>;

std::u16string_view key_of(std::u16string_view item) { return item; }
source_key key_of(const trusted_source& source) {
    return {source.display_name, source.common_name};
}

struct key_hash {
    std::size_t operator()(std::u16string_view key) const {
        return std::hash<std::u16string_view>()(key);
    }
    std::size_t operator()(const source_key& key) const {
        return (*this)(key.first) * 31 + (*this)(key.second);
    }
};

// How often an item stands in the old list, and how many of those the new list has yet to match.
struct counts {
    std::size_t old_items = 0;
    std::size_t unmatched = 0;
};

// Linear in the lists' lengths: folder lists run to many thousands of items. The keys are the
// stored texts themselves.
template <typename Item>
list_difference<Item> compare(const std::vector<Item>& old_items,
                              const std::vector<Item>& new_items) {
    using key = decltype(key_of(old_items.front()));
    std::unordered_map<key, counts, key_hash> count;
    count.reserve(old_items.size());
    for (const Item& item : old_items) {
        counts& c = count[key_of(item)];
        ++c.old_items;
        ++c.unmatched;
    }

    list_difference<Item> difference;
    for (const Item& item : new_items) {
        const auto found = count.find(key_of(item));
        if (found != count.end() && found->second.unmatched > 0) {
            --found->second.unmatched;
            difference.kept.push_back(&item);
        } else {
            difference.added.push_back(&item);
        }
    }
    // The first of an item's copies in the old list are the ones matched.
    std::vector<const Item*> kept_in_old_order;
    kept_in_old_order.reserve(difference.kept.size());
    for (const Item& item : old_items) {
        counts& c = count.find(key_of(item))->second;
        if (c.old_items > c.unmatched) {
            --c.old_items;
            kept_in_old_order.push_back(&item);
        } else {
            difference.removed.push_back(&item);
        }
    }
    for (std::size_t i = 0; i < difference.kept.size(); ++i) {
        if (!(*kept_in_old_order[i] == *difference.kept[i])) difference.reordered = true;
    }
    return difference;
}

}  // namespace

std::vector<setting_change> differences(const settings_snapshot& before,
                                        const settings_snapshot& after) {
    std::vector<setting_change> changes;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i].same_value(after[i])) continue;
        setting_change change{&before[i], &after[i], {}, {}};
        change.items = compare(before[i].items, after[i].items);
        change.sources = compare(before[i].sources, after[i].sources);
        changes.push_back(std::move(change));
    }
    return changes;
}

}  // namespace cli

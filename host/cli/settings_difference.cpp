#include "host/cli/settings_difference.h"

#include <unordered_map>

namespace cli {
namespace {

const std::string& key_of(const std::string& item) { return item; }

std::string key_of(const trusted_source& source) {
    return source.display_name + '\0' + source.common_name;
}

// Linear in the lists' lengths: folder lists run to many thousands of items.
template <typename Item>
list_difference<Item> compare(const std::vector<Item>& old_items,
                              const std::vector<Item>& new_items) {
    std::unordered_map<std::string, std::size_t> old_count;
    std::unordered_map<std::string, std::size_t> new_count;
    for (const Item& item : old_items) ++old_count[key_of(item)];
    for (const Item& item : new_items) ++new_count[key_of(item)];

    list_difference<Item> difference;
    std::vector<const Item*> kept_in_old_order;
    for (const Item& item : old_items) {
        std::size_t& left = new_count[key_of(item)];
        if (left > 0) {
            --left;
            kept_in_old_order.push_back(&item);
        } else {
            difference.removed.push_back(item);
        }
    }
    for (const Item& item : new_items) {
        std::size_t& left = old_count[key_of(item)];
        if (left > 0) {
            --left;
            difference.kept.push_back(item);
        } else {
            difference.added.push_back(item);
        }
    }
    for (std::size_t i = 0; i < difference.kept.size(); ++i) {
        if (!(*kept_in_old_order[i] == difference.kept[i])) difference.reordered = true;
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

// What an import changed: the settings that differ between two snapshots, and for a list the
// items it lost and gained rather than the whole list twice.
#pragma once

#include <string_view>
#include <vector>

#include "host/cli/settings_snapshot.h"

namespace cli {

// Items are matched as a multiset: an item twice before and once after is removed once. The
// items are the snapshots' own, not copies.
template <typename Item>
struct list_difference {
    std::vector<const Item*> removed;  // in the old list's order
    std::vector<const Item*> added;    // in the new list's order
    std::vector<const Item*> kept;     // on both sides, in the new list's order
    bool reordered = false;            // the kept items stood in another order before
};

struct setting_change {
    const setting* before;
    const setting* after;
    list_difference<std::u16string_view> items;  // kind::list
    list_difference<trusted_source> sources;     // kind::sources
};

// Each setting whose value differs, in the snapshots' order. Both snapshots are of the same
// record layout (snapshot_of), and must outlive the result.
std::vector<setting_change> differences(const settings_snapshot& before,
                                        const settings_snapshot& after);

}  // namespace cli

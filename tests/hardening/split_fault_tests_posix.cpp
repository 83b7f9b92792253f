// The import's list helpers when the heap fails: split_comma_list answers no_copy (no copy of the
// text; nothing to store) and no_block (null to store), multi_string_from_set null.
// (In a file of its own: the import's and the export's text headers each define the heap deleter.)
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "import/accepted_paths.h"
#include "import/path_normalisation.h"
#include "tests/hardening/support/fault_injection.h"

namespace {

using faults::allocator;

TEST(AllocationFaultFallbacks, SplitCommaListReportsEachFailedAllocation) {
    struct case_row {
        std::size_t failing;  // which heap allocation fails
        comma_list_outcome outcome;
    };
    const case_row rows[] = {{1, comma_list_outcome::no_copy}, {2, comma_list_outcome::no_block}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        faults::arm(allocator::crt_heap, row.failing);
        const comma_list_result list = split_comma_list(u"exe,dll");
        faults::disarm();
        EXPECT_TRUE(faults::fired());
        EXPECT_EQ(list.outcome, row.outcome);
        EXPECT_EQ(list.block, nullptr);
    }
}

TEST(AllocationFaultFallbacks, MultiStringFromSetGivesNullWhenTheHeapFails) {
    const std::vector<std::u16string_view> paths{u"C:\\a\\", u"C:\\b\\"};
    faults::arm(allocator::crt_heap, 1);
    const platform::heap_block<char16_t> block = multi_string_from_set(paths);
    faults::disarm();
    EXPECT_TRUE(faults::fired());
    EXPECT_EQ(block, nullptr);
}

}  // namespace

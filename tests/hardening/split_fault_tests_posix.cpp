// The import's list helpers when the heap fails: split_comma_list answers -1 (no copy of the
// text; the stored pointer untouched) and -2 (no block; null stored), multi_string_from_set null.
// (In a file of its own: the import's and the export's text headers each define the heap deleter.)
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "import/path_normalisation.h"
#include "import/section_reader.h"
#include "tests/hardening/support/fault_injection.h"

namespace {

using faults::allocator;

TEST(AllocationFaultFallbacks, SplitCommaListReportsEachFailedAllocation) {
    struct case_row {
        std::size_t failing;  // which heap allocation fails
        int result;
        bool stored_null;
    };
    const case_row rows[] = {{1, -1, false}, {2, -2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        char16_t sentinel = u'x';
        char16_t* out = &sentinel;
        faults::arm(allocator::crt_heap, row.failing);
        const int result = split_comma_list(&out, u"exe,dll");
        faults::disarm();
        EXPECT_TRUE(faults::fired());
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(out == nullptr, row.stored_null);
        if (!row.stored_null) {
            EXPECT_EQ(out, &sentinel);
        }
    }
}

TEST(AllocationFaultFallbacks, MultiStringFromSetGivesNullWhenTheHeapFails) {
    const std::set<std::u16string> paths{u"C:\\a\\", u"C:\\b\\"};
    faults::arm(allocator::crt_heap, 1);
    char16_t* block = multi_string_from_set(paths);
    faults::disarm();
    EXPECT_TRUE(faults::fired());
    EXPECT_EQ(block, nullptr);
}

}  // namespace

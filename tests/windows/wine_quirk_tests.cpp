// Where Wine's runtime is known to differ from the Universal C Runtime. The platform tables skip
// these rows under Wine; here they are pinned, so a Wine that is fixed shows up.
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "tests/windows/windows_support.h"

namespace {

// The magnitude overflows first, so the result saturates; Wine negates the saturated value.
TEST(WineQuirk, WcstoulOfANegativeOverflow) {
    const uint32_t value = platform::crt_wcstoul(u"-4294967296", nullptr, 10);
    if (windows_test::running_under_wine()) {
        EXPECT_EQ(value, 1u) << "Wine now saturates: run Crt.WcstoulNegativeOverflowSaturates under Wine";
    } else {
        EXPECT_EQ(value, 4294967295u);
    }
}

}  // namespace

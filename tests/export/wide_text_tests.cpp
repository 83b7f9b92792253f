// The section writer's text helpers.
#include <gtest/gtest.h>

#include <string>

#include "export/wide_text.h"
#include "platform/faults.h"
#include "tests/support/korvel_double.h"

namespace {

// Checks three helpers by exact results: numbers to decimal digits, NUL-separated blocks to comma
// lists, UTF-16 to UTF-8. The conversion tests also install a fault hook, which stays in force
// until replaced, so they clear it when done.
TEST(WideText, WritesTheDigitsOfANumber) {
    EXPECT_EQ(decimal_text(0), u"0");
    EXPECT_EQ(decimal_text(7), u"7");
    EXPECT_EQ(decimal_text(10), u"10");
    EXPECT_EQ(decimal_text(4294967295u), u"4294967295");
}

TEST(WideText, JoinsMultiStrings) {
    // The join leaves the block to its caller, so it is released here, after the text has been
    // copied into its own string.
    const auto joined = [](char16_t* block) {
        const std::u16string text = join_multi_string(block);
        platform::crt_free(block);
        return text;
    };
    EXPECT_EQ(joined(nullptr), u"");
    EXPECT_EQ(joined(korvel_double::make_multi_string({})), u"");
    EXPECT_EQ(joined(korvel_double::make_multi_string({u"exe"})), u"exe");
    EXPECT_EQ(joined(korvel_double::make_multi_string({u"exe", u"dll", u"js"})), u"exe,dll,js");
    // Entries are joined as they stand: spaces stay, and a comma inside an entry is not escaped,
    // so two entries here read like three.
    EXPECT_EQ(joined(korvel_double::make_multi_string({u"a,b", u" c "})), u"a,b, c ");
}

// Also when the system's conversion would leave the NUL out: the copy ends where its text does.
TEST(WideText, ConvertsToUtf8) {
    // The third row covers two, three and four byte sequences, the last from a surrogate pair.
    const std::pair<const char16_t*, std::string> table[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"a\xD800z", "a\xEF\xBF\xBDz"},  // a lone surrogate
        {u"Vendor \uFFFD", "Vendor \xEF\xBF\xBD"},
    };
    for (const bool nul_left_out : {false, true}) {
        platform::set_fault_hook(
            nul_left_out ? [](platform::fault_point
                                  point) { return point == platform::fault_point::conversion_nul; }
                         : platform::fault_hook{});
        for (const auto& [wide, utf8] : table) {
            const utf8_text converted = wide_to_utf8(wide);
            ASSERT_NE(converted, nullptr);
            EXPECT_EQ(std::string(converted.get()), utf8)
                << (nul_left_out ? "the NUL left out" : "");
        }
    }
    platform::set_fault_hook(nullptr);
}

TEST(WideText, ExhaustedMemoryGivesNoCopy) {
    platform::set_fault_hook(
        [](platform::fault_point point) { return point == platform::fault_point::heap_alloc; });
    const utf8_text converted = wide_to_utf8(u"text");
    // Cleared before the check, so later allocations succeed again.
    platform::set_fault_hook(nullptr);
    EXPECT_EQ(converted, nullptr);
}

}  // namespace

// The runtime's wide-string functions, with the results the module's rules rely on.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/heap.h"

namespace {

TEST(Crt, Wcstoul) {
    const struct {
        const char16_t* text;
        int base;
        uint32_t value;
        size_t consumed;
    } rows[] = {
        {u"0", 10, 0, 1},
        {u"42", 10, 42, 2},
        {u"  \t\n42", 10, 42, 6},
        {u"+7", 10, 7, 2},
        {u"-1", 10, 4294967295u, 2},
        {u"-4294967295", 10, 1, 11},
        {u"4294967295", 10, 4294967295u, 10},
        {u"4294967296", 10, 4294967295u, 10},
        {u"99999999999999999999", 10, 4294967295u, 20},
        {u"12abc", 10, 12, 2},
        {u"abc", 10, 0, 0},
        {u"", 10, 0, 0},
        {u"-", 10, 0, 0},
        {u" ", 10, 0, 0},
        {u"0X1A", 10, 0, 1},
        {u"0x1A", 16, 26, 4},
        {u"0X1A", 16, 26, 4},
        {u"1A", 16, 26, 2},
        {u"ff", 16, 255, 2},
        {u"0x", 16, 0, 0},  // a prefix without digits: no number at all
        {u"0xg", 16, 0, 0},
        {u"-0x1", 16, 4294967295u, 4},
        {u"0x100000000", 16, 4294967295u, 11},
        {u"\uFF11\u0663", 10, 13, 2},  // decimal digits of other scripts count
        {u"\uFF1A", 10, 0, 0},         // the unit after fullwidth nine does not
        // Unicode white space is skipped as the ASCII kind is: every unit of the set once, then
        // no-break, ideographic and em space alone, and a mixed run.
        {u"\u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
         u"\u2028\u2029\u202F"
         u"\u205F\u30007",
         10, 7, 20},
        {u"\u00A07", 10, 7, 2},
        {u"\u300033", 10, 33, 3},
        {u"\u20035", 10, 5, 2},
        {u" \u00A0\t\u3000-1", 10, 4294967295u, 6},
        {u"\u00A00x1f", 16, 31, 5},
        // Zero-width and other format characters are no white space: no number at all.
        {u"\u200B7", 10, 0, 0},
        {u"\uFEFF7", 10, 0, 0},
        {u"\u20607", 10, 0, 0},
        {u"7\u00A0", 10, 7, 1},
    };
    for (const auto& row : rows) {
        char16_t* end = nullptr;
        const std::u16string text(row.text);
        EXPECT_EQ(platform::crt_wcstoul(row.text, &end, row.base), row.value)
            << std::string(text.begin(), text.end()) << " base " << row.base;
        EXPECT_EQ(static_cast<size_t>(end - row.text), row.consumed)
            << std::string(text.begin(), text.end());
    }
}

// Beyond the 32-bit range a leading minus does not wrap: the magnitude overflowed first.
TEST(Crt, WcstoulNegativeOverflowSaturates) {
    EXPECT_EQ(platform::crt_wcstoul(u"-4294967296", nullptr, 10), 4294967295u);
}

// Whatever locale the host process has set: a Windows code page folds letters beyond ASCII.
TEST(Crt, TolowerChangesOnlyAsciiLetters) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", ".1252", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        for (int c = 0; c < 0x10000; ++c) {
            const int expected = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            ASSERT_EQ(platform::crt_tolower(c), expected) << c << " in " << locale;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Crt, WcstokSkipsEmptyTokens) {
    std::u16string text = u",exe,,dll,";
    std::vector<std::u16string> tokens;
    char16_t* context = nullptr;
    for (char16_t* token = platform::crt_wcstok_s(text.data(), u",", &context); token != nullptr;
         token = platform::crt_wcstok_s(nullptr, u",", &context))
        tokens.emplace_back(token);
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"exe", u"dll"}));

    std::u16string only_commas = u",,,";
    context = nullptr;
    EXPECT_EQ(platform::crt_wcstok_s(only_commas.data(), u",", &context), nullptr);
}

TEST(Crt, WcsncpyS) {
    char16_t buffer[4];
    EXPECT_EQ(platform::crt_wcsncpy_s(buffer, 4, u"abc", 3), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(platform::crt_wcsncpy_s(buffer, 4, u"abcdef", 2), 0);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_NE(platform::crt_wcsncpy_s(buffer, 4, u"abcd", 4), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(Crt, WcsdupCopiesOntoTheRuntimeHeap) {
    char16_t* copy = platform::crt_wcsdup(u"C:\\data\\");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"C:\\data\\");
    platform::crt_free(copy);
    EXPECT_EQ(platform::crt_wcsdup(nullptr), nullptr);
}

}  // namespace

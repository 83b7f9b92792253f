// Conversions between UTF-16 and byte strings, as the module relies on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/faults.h"

namespace {

using platform::code_page;

std::string to_utf8(const std::u16string& text, bool* inexact = nullptr) {
    const int units = static_cast<int>(text.size());
    const int needed =
        platform::wide_to_multibyte(code_page::utf8, text.data(), units, nullptr, 0, nullptr);
    std::string out(static_cast<size_t>(needed), '\0');
    const int written = platform::wide_to_multibyte(code_page::utf8, text.data(), units, out.data(),
                                                    needed, nullptr);
    EXPECT_EQ(written, needed);
    if (inexact != nullptr) {
        platform::wide_to_multibyte(code_page::ansi, text.data(), units, nullptr, 0, inexact);
    }
    return out;
}

std::u16string to_wide(const std::string& bytes) {
    const int size = static_cast<int>(bytes.size());
    const int needed = platform::multibyte_to_wide(code_page::utf8, bytes.data(), size, nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, bytes.data(), size, out.data(), needed),
              needed);
    return out;
}

TEST(Codepage, WideToUtf8) {
    const struct {
        std::u16string wide;
        std::string utf8;
    } rows[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"a\xD800z", "a\xef\xbf\xbdz"},  // lone high surrogate
        {u"\xDC00", "\xef\xbf\xbd"},      // lone low surrogate
        {u"\xDBFF", "\xef\xbf\xbd"},      // high surrogate at the end
    };
    for (const auto& row : rows) EXPECT_EQ(to_utf8(row.wide), row.utf8);
}

TEST(Codepage, Utf8ToWideReplacesInvalidSequences) {
    const struct {
        std::string utf8;
        std::u16string wide;
    } rows[] = {
        {"plain", u"plain"},
        {"\xc3\xa9\xe4\xb8\xad", u"\u00e9\u4e2d"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a\xffz", u"a\uFFFDz"},  // a byte that never starts a sequence
        {"a\xc3", u"a\uFFFD"},    // truncated at the end
        {"Vendor \xf0\x9f", u"Vendor \uFFFD"},
        {"C:\\Data\xe2", u"C:\\Data\uFFFD"},
        {"a\xe2\x82", u"a\uFFFD"},
        {"Caf\xe9", u"Caf\uFFFD"},  // Latin-1 taken for UTF-8
        {"a\xf0\x9fzz", u"a\uFFFDzz"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},  // overlong form
    };
    for (const auto& row : rows) EXPECT_EQ(to_wide(row.utf8), row.wide) << row.utf8;
}

// How many replacement characters an encoded surrogate becomes differs between Windows and Wine
// (below); that it never comes through as a surrogate holds for both.
TEST(Codepage, AnEncodedSurrogateBecomesReplacementCharactersOnly) {
    const std::u16string wide = to_wide("\xed\xa0\x80");
    ASSERT_FALSE(wide.empty());
    for (const char16_t unit : wide) EXPECT_EQ(unit, u'\uFFFD');
}

// Each maximal subpart of an invalid sequence becomes one U+FFFD, as Windows converts: a lead
// byte whose second byte is out of its range stands alone, and so does a lead byte cut short by
// a byte that cannot follow it, which is read again. Wine differs (tests/windows pins it).
TEST(Codepage, Utf8ToWideReplacesEachMaximalSubpart) {
    const struct {
        std::string utf8;
        std::u16string wide;
    } rows[] = {
        {"a\xe0\x9fzz", u"a\uFFFD\uFFFDzz"},
        {"a\xf0\x8fzzz", u"a\uFFFD\uFFFDzzz"},
        {"a\xed\xa0zz", u"a\uFFFD\uFFFDzz"},
        {"a\xf4\x90zzz", u"a\uFFFD\uFFFDzzz"},
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"a\xe2z", u"a\uFFFDz"},
    };
    for (const auto& row : rows) EXPECT_EQ(to_wide(row.utf8), row.wide) << row.utf8;
}

TEST(Codepage, CountsTheTerminatorWhenLengthIsMinusOne) {
    char buffer[8];
    EXPECT_EQ(platform::wide_to_multibyte(code_page::utf8, u"ab", -1, nullptr, 0, nullptr), 3);
    EXPECT_EQ(
        platform::wide_to_multibyte(code_page::utf8, u"ab", -1, buffer, sizeof buffer, nullptr), 3);
    EXPECT_STREQ(buffer, "ab");
    char16_t wide[8];
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, "ab", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(Codepage, TooSmallADestinationFails) {
    char buffer[2];
    EXPECT_EQ(
        platform::wide_to_multibyte(code_page::utf8, u"abc", -1, buffer, sizeof buffer, nullptr),
        0);
    char16_t wide[2];
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, "abc", -1, wide, 2), 0);
}

TEST(Codepage, AnsiReportsWhatItCannotRepresent) {
    bool inexact = true;
    char buffer[16];
    EXPECT_GT(platform::wide_to_multibyte(code_page::ansi, u"C:\\data.xml", -1, buffer,
                                          sizeof buffer, &inexact),
              0);
    EXPECT_FALSE(inexact);
    platform::wide_to_multibyte(code_page::ansi, u"C:\\\xD800.xml", -1, nullptr, 0, &inexact);
    EXPECT_TRUE(inexact);
}

// What the module copies is sized from the text and terminated by the copy itself, whether or not
// the system writes a NUL after a cut sequence.
TEST(Codepage, CopiesEndWhereTheirTextEnds) {
    const struct {
        const char16_t* text;
        const char* bytes;
    } rows[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"C:\\Data", "C:\\Data"},
        {u"Vendor \uFFFD", "Vendor \xef\xbf\xbd"},
        {u"C:\\Data\u00e9\U0001F600", "C:\\Data\xc3\xa9\xf0\x9f\x98\x80"},
    };
    for (const bool nul_left_out : {false, true}) {
        platform::set_fault_hook(
            nul_left_out ? [](platform::fault_point
                                  point) { return point == platform::fault_point::conversion_nul; }
                         : platform::fault_hook{});
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.bytes) + (nul_left_out ? ", the NUL left out" : ""));
            std::size_t length = 99;
            const platform::heap_block<char> copy =
                platform::multibyte_copy(code_page::utf8, row.text, length, nullptr);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::string(copy.get()), row.bytes);
            EXPECT_EQ(length, std::strlen(row.bytes));
            // ASCII is the same in every ANSI code page.
            const std::string_view bytes(row.bytes);
            if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }))
                continue;
            platform::heap_block<char> path;
            ASSERT_TRUE(platform::ansi_path(row.text, 0, path));
            EXPECT_EQ(std::string(path.get()), row.bytes);
        }
        // What the rows run against: with the fault, the system's own NUL is missing.
        char16_t wide[4] = {u'x', u'x', u'x', u'x'};
        EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, "ab", -1, wide, 4),
                  nul_left_out ? 2 : 3);
        EXPECT_EQ(wide[2], nul_left_out ? u'x' : u'\0');
    }
    platform::set_fault_hook(nullptr);
}

// The path an operation opens: exactly the caller's name, or none at all.
TEST(Codepage, AnsiPathIsExactOrRefused) {
    const struct {
        const char16_t* path;
        std::size_t limit;
        bool converted;
        const char* bytes;  // null: no block (a refusal)
    } rows[] = {
        {u"C:\\data.xml", 0, true, "C:\\data.xml"},
        {u"C:\\data.xml", 12, true, "C:\\data.xml"},  // eleven bytes and the NUL fit
        {u"C:\\data.xml", 11, false, nullptr},
        {u"", 0, true, ""},
        {u"C:\\\xD800.xml", 0, false, nullptr},  // a lone surrogate names no file
    };
    for (const auto& row : rows) {
        platform::heap_block<char> bytes;
        EXPECT_EQ(platform::ansi_path(row.path, row.limit, bytes), row.converted) << row.limit;
        if (row.bytes == nullptr) {
            EXPECT_EQ(bytes, nullptr) << row.limit;
        } else {
            ASSERT_NE(bytes, nullptr) << row.limit;
            EXPECT_STREQ(bytes.get(), row.bytes);
        }
    }
}

}  // namespace

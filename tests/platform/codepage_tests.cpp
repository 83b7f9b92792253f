// Conversions between UTF-16 and byte strings, as the module relies on them.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

using platform::code_page;

std::string to_utf8(const std::u16string& text, bool* inexact = nullptr) {
    const int units = static_cast<int>(text.size());
    const int needed = platform::wide_to_multibyte(code_page::utf8, text.data(), units, nullptr, 0, nullptr);
    std::string out(static_cast<size_t>(needed), '\0');
    const int written =
        platform::wide_to_multibyte(code_page::utf8, text.data(), units, out.data(), needed, nullptr);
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
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, bytes.data(), size, out.data(), needed), needed);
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
        {"a\xffz", u"a\uFFFDz"},          // a byte that never starts a sequence
        {"a\xc3", u"a\uFFFD"},            // truncated at the end
        {"\xc0\xaf", u"\uFFFD\uFFFD"},    // overlong form
    };
    for (const auto& row : rows) EXPECT_EQ(to_wide(row.utf8), row.wide) << row.utf8;
}

// How many replacement characters an encoded surrogate becomes differs between implementations;
// that it never comes through as a surrogate is what counts.
TEST(Codepage, AnEncodedSurrogateBecomesReplacementCharactersOnly) {
    const std::u16string wide = to_wide("\xed\xa0\x80");
    ASSERT_FALSE(wide.empty());
    for (const char16_t unit : wide) EXPECT_EQ(unit, u'\uFFFD');
}

TEST(Codepage, CountsTheTerminatorWhenLengthIsMinusOne) {
    char buffer[8];
    EXPECT_EQ(platform::wide_to_multibyte(code_page::utf8, u"ab", -1, nullptr, 0, nullptr), 3);
    EXPECT_EQ(platform::wide_to_multibyte(code_page::utf8, u"ab", -1, buffer, sizeof buffer, nullptr), 3);
    EXPECT_STREQ(buffer, "ab");
    char16_t wide[8];
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, "ab", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(Codepage, TooSmallADestinationFails) {
    char buffer[2];
    EXPECT_EQ(platform::wide_to_multibyte(code_page::utf8, u"abc", -1, buffer, sizeof buffer, nullptr), 0);
    char16_t wide[2];
    EXPECT_EQ(platform::multibyte_to_wide(code_page::utf8, "abc", -1, wide, 2), 0);
}

TEST(Codepage, AnsiReportsWhatItCannotRepresent) {
    bool inexact = true;
    char buffer[16];
    EXPECT_GT(platform::wide_to_multibyte(code_page::ansi, u"C:\\data.xml", -1, buffer, sizeof buffer, &inexact), 0);
    EXPECT_FALSE(inexact);
    platform::wide_to_multibyte(code_page::ansi, u"C:\\\xD800.xml", -1, nullptr, 0, &inexact);
    EXPECT_TRUE(inexact);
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

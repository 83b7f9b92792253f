// The normalisation operations on their own: words, the comma list and the exclusion paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/path_normalisation.h"
#include "import/path_order.h"
#include "import/section_reader.h"
#include "platform/faults.h"
#include "platform/heap.h"

namespace {

struct block_owner {
    char16_t* block = nullptr;
    ~block_owner() { platform::crt_free(block); }
};

// A multi-string block read up to and including its final NUL.
std::u16string block_units(const char16_t* block) {
    std::u16string units;
    for (const char16_t* p = block;; ++p) {
        units += *p;
        if (p[0] == u'\0' && (p == block || p[-1] == u'\0')) break;
    }
    return units;
}

int allocations_to_pass = 0;
bool fail_after_allowance(platform::fault_point point) {
    if (point != platform::fault_point::heap_alloc) return false;
    return allocations_to_pass-- <= 0;
}

class FaultHookGuard {
public:
    explicit FaultHookGuard(int allowance) {
        allocations_to_pass = allowance;
        platform::set_fault_hook(fail_after_allowance);
    }
    ~FaultHookGuard() { platform::set_fault_hook(nullptr); }
};

TEST(LowerCaseCopy, ChangesOnlyAsciiCapitals) {
    EXPECT_EQ(lower_case_copy(u"QUARANTINE"), u"quarantine");
    EXPECT_EQ(lower_case_copy(u"\u00C4LERT"), u"\u00C4lert");
    EXPECT_EQ(lower_case_copy(u"@[`{Zz09"), u"@[`{zz09");
    EXPECT_EQ(lower_case_copy(u""), u"");
}

// The cases in ASCII, for the failure messages.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

struct split_case {
    const char16_t* text;
    std::u16string block;  // every code unit through the final NUL
};

void PrintTo(const split_case& c, std::ostream* os) { *os << '[' << narrow(c.text) << ']'; }

class SplitCommaList : public ::testing::TestWithParam<split_case> {};

TEST_P(SplitCommaList, GivesTheBlock) {
    block_owner out;
    ASSERT_EQ(split_comma_list(&out.block, GetParam().text), 0);
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(block_units(out.block), GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCommaList,
    ::testing::Values(split_case{u"exe,dll", std::u16string(u"exe\0dll\0\0", 9)},
                      split_case{u",exe,,dll,", std::u16string(u"exe\0dll\0\0", 9)},
                      split_case{u"", std::u16string(1, u'\0')},
                      split_case{u",,,", std::u16string(1, u'\0')},
                      split_case{u"exe,exe", std::u16string(u"exe\0exe\0\0", 9)},
                      split_case{u" exe , dll", std::u16string(u" exe \0 dll\0\0", 12)},
                      split_case{u"one", std::u16string(u"one\0\0", 5)}));

TEST(SplitCommaListFailure, NullArgumentsStoreNothing) {
    char16_t sentinel = u'x';
    char16_t* out = &sentinel;
    EXPECT_EQ(split_comma_list(&out, nullptr), -1);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(split_comma_list(nullptr, u"exe"), -1);
}

TEST(SplitCommaListFailure, NoWorkCopyStoresNothing) {
    char16_t sentinel = u'x';
    char16_t* out = &sentinel;
    const FaultHookGuard guard(0);
    EXPECT_EQ(split_comma_list(&out, u"exe,dll"), -1);
    EXPECT_EQ(out, &sentinel);
}

TEST(SplitCommaListFailure, NoBlockStoresNull) {
    char16_t sentinel = u'x';
    char16_t* out = &sentinel;
    const FaultHookGuard guard(1);  // the work copy, then not the block
    EXPECT_EQ(split_comma_list(&out, u"exe,dll"), -2);
    EXPECT_EQ(out, nullptr);
}

TEST(MultiStringFromSet, EmptySetGivesTwoNuls) {
    block_owner out{multi_string_from_set({})};
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(out.block[0], u'\0');
    EXPECT_EQ(out.block[1], u'\0');
}

TEST(MultiStringFromSet, HoldsTheStringsInSetOrder) {
    block_owner out{multi_string_from_set({u"b", u"C:\\a", u"B"})};
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(block_units(out.block), std::u16string(u"B\0C:\\a\0b\0\0", 10));
}

TEST(MultiStringFromSet, NullWhenTheBlockCannotBeHad) {
    const FaultHookGuard guard(0);
    EXPECT_EQ(multi_string_from_set({u"a"}), nullptr);
}

struct path_case {
    std::u16string candidate;
    std::u16string added;  // empty: dropped
};

void PrintTo(const path_case& c, std::ostream* os) { *os << '[' << narrow(c.candidate) << ']'; }

class AcceptPath : public ::testing::TestWithParam<path_case> {};

TEST_P(AcceptPath, AddsTheStoredFormOrDrops) {
    std::set<std::u16string> accepted;
    accept_path(accepted, GetParam().candidate);
    if (GetParam().added.empty()) {
        EXPECT_TRUE(accepted.empty());
    } else {
        EXPECT_EQ(accepted, std::set<std::u16string>{GetParam().added});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, AcceptPath,
    ::testing::Values(path_case{u"", u""}, path_case{u"  ", u""}, path_case{u"\t\n", u""},
                      path_case{u"\r", u""}, path_case{u".\\temp", u""}, path_case{u"C:\\a\\..\\b", u""},
                      path_case{u"..\\b", u""}, path_case{u"C:\\a/b", u""}, path_case{u"C:\\a*.tmp", u""},
                      path_case{u"C:\\a?", u""}, path_case{u"C:\\x|y", u""}, path_case{u"C:\\a<b", u""},
                      path_case{u"C:\\a>b", u""}, path_case{u"C:\\a\"b", u""}, path_case{u"\"", u""},
                      path_case{u"\"\"", u""}, path_case{u"\".\\x\"", u""}, path_case{u" \"C:\\x\"", u""},
                      path_case{u"\"C:\\a\\..\\b\"", u""}, path_case{u"\"C:\\a|b\"", u""}));

INSTANTIATE_TEST_SUITE_P(
    Accepts, AcceptPath,
    ::testing::Values(path_case{u"C:\\Program Files\\", u"C:\\Program Files\\"},
                      path_case{u"C:\\a..b", u"C:\\a..b"}, path_case{u"\\\\server\\share\\", u"\\\\server\\share\\"},
                      path_case{u" C:\\x", u" C:\\x"}, path_case{u"C:\\x \t", u"C:\\x \t"},
                      path_case{u"\"C:\\x y\"", u"C:\\x y"}, path_case{u"\"C:\\x", u"C:\\x"},
                      path_case{u"\"C:\\x\"tail", u"C:\\x"}, path_case{u"\"C:\\Data\"\\", u"C:\\Data"},
                      path_case{u"\"C:\\x\"\"", u"C:\\x"}, path_case{u"C:a:b", u"C:a:b"},
                      path_case{u"x.", u"x."}, path_case{u"C:\\\u00C4\\", u"C:\\\u00C4\\"}));

// Long paths are checked eight units at a time: a rejected character or the parent step drops the
// path wherever it stands, across those groups too, and dots that make no parent step do not.
TEST(AcceptPath, FindsTheRejectedCharactersAndTheParentStepAnywhereInALongPath) {
    const std::u16string filler = u"Program Files\\Vendor Name\\Product 2024\\bin";
    for (std::size_t at = 0; at <= filler.size(); ++at) {
        SCOPED_TRACE(at);
        const auto with = [&](std::u16string_view piece) {
            return u"C:\\" + filler.substr(0, at) + std::u16string(piece) + filler.substr(at);
        };
        for (const char16_t* bad : {u"/", u"<", u">", u"*", u"?", u"\"", u"|", u"..\\"}) {
            std::set<std::u16string> accepted;
            accept_path(accepted, with(bad));
            EXPECT_TRUE(accepted.empty()) << narrow(with(bad));
        }
        for (const char16_t* harmless : {u".", u"..x", u".x.x", u".\\"}) {
            std::set<std::u16string> accepted;
            accept_path(accepted, with(harmless));
            EXPECT_EQ(accepted, std::set<std::u16string>{with(harmless)});
        }
    }
}

TEST(AcceptPathSet, MergesEqualPathsAndKeepsOrdinalOrder) {
    std::set<std::u16string> accepted;
    accept_path(accepted, u"C:\\x");
    accept_path(accepted, u"\"C:\\x\"");
    EXPECT_EQ(accepted, std::set<std::u16string>{u"C:\\x"});

    accept_path(accepted, u"C:\\b");
    accept_path(accepted, u"C:\\B");
    accept_path(accepted, u"C:\\a");
    accept_path(accepted, u"c:\\x");
    EXPECT_EQ(std::vector<std::u16string>(accepted.begin(), accepted.end()),
              (std::vector<std::u16string>{u"C:\\B", u"C:\\a", u"C:\\b", u"C:\\x", u"c:\\x"}));
}

// The stored order of a path list is an ordered set's: lists of random paths over small alphabets
// (long shared prefixes, paths that are prefixes of others, repeats, ties that go on for many
// keys), over units across the whole 16-bit range (0x8000 and up sort above 0x7FFF) and over an
// alphabet of hundreds of units (too many values in each byte of a key to pack them in 64 bits),
// in lists both below and far above the size from which the radix sort takes over.
TEST(PathOrder, SortsAndMergesAsAnOrderedSetDoes) {
    std::u16string wide_alphabet;
    for (char16_t unit = 0x20; unit < 0x220; ++unit) wide_alphabet += unit;
    const std::u16string alphabets[] = {
        u"ab",
        std::u16string{u'\x0001', u'\x7FFF', u'\x8000', u'\xFFFF', u'\xD800', u'\xDC00'},
        u"C:\\Data0123456789 ",
        wide_alphabet,
    };
    std::mt19937 random(2024);
    for (const std::u16string& alphabet : alphabets) {
        for (const std::size_t count : {0, 1, 2, 31, 32, 33, 1000, 20000}) {
            SCOPED_TRACE(std::to_string(alphabet.size()) + " units, " + std::to_string(count) + " paths");
            std::uniform_int_distribution<std::size_t> length(1, 40), unit(0, alphabet.size() - 1);
            std::vector<std::u16string> paths;
            for (std::size_t i = 0; i < count; ++i) {
                // A shared start of any length makes the keys tie far into the paths.
                std::u16string path = i % 3 == 0 && !paths.empty() ? paths[i / 2].substr(0, length(random)) : u"";
                for (std::size_t n = length(random); n > 0; --n) path += alphabet[unit(random)];
                paths.push_back(path);
                if (i % 7 == 0) paths.push_back(path);
            }
            std::vector<std::u16string_view> views(paths.begin(), paths.end());
            sort_distinct(views);
            const std::set<std::u16string> expected(paths.begin(), paths.end());
            EXPECT_EQ(std::vector<std::u16string>(views.begin(), views.end()),
                      std::vector<std::u16string>(expected.begin(), expected.end()));
        }
    }
}

TEST(PathOrder, ListsOfNumberedPathsInEitherOrder) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < 5000; ++i) {
        std::string path = "C:\\Data\\Project " + std::to_string(i) + "\\";
        paths.emplace_back(path.begin(), path.end());
    }
    const std::set<std::u16string> expected(paths.begin(), paths.end());
    for (const bool reversed : {false, true}) {
        std::vector<std::u16string_view> views(paths.begin(), paths.end());
        if (reversed) std::reverse(views.begin(), views.end());
        sort_distinct(views);
        EXPECT_EQ(std::vector<std::u16string>(views.begin(), views.end()),
                  std::vector<std::u16string>(expected.begin(), expected.end()));
    }
}

}  // namespace

// The normalisation operations on their own: words, the comma list and the exclusion paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/accepted_paths.h"
#include "import/path_normalisation.h"
#include "import/path_order.h"
#include "import/section_reader.h"
#include "platform/faults.h"
#include "platform/heap.h"
#include "settings/multi_string.h"

#if defined(__SANITIZE_ADDRESS__)
#define CLOUDSCAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLOUDSCAN_ASAN 1
#endif
#endif
#ifndef CLOUDSCAN_ASAN
#define CLOUDSCAN_ASAN 0
#endif
#if CLOUDSCAN_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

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
    const comma_list_result list = split_comma_list(GetParam().text);
    ASSERT_EQ(list.outcome, comma_list_outcome::done);
    ASSERT_NE(list.block, nullptr);
    EXPECT_EQ(block_units(list.block.get()), GetParam().block);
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

// What the reader is to store: nothing without a work copy (the loaded list stays), null
// without a block.
TEST(SplitCommaListFailure, EachFailureSaysWhatIsStored) {
    struct row {
        const char* name;
        const char16_t* text;
        int allocations_that_succeed;  // -1: no fault
        comma_list_outcome outcome;
    };
    const row rows[] = {
        {"null text", nullptr, -1, comma_list_outcome::no_copy},
        {"no work copy", u"exe,dll", 0, comma_list_outcome::no_copy},
        {"no block", u"exe,dll", 1,
         comma_list_outcome::no_block},  // the work copy, then not the block
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::optional<FaultHookGuard> guard;
        if (r.allocations_that_succeed >= 0) guard.emplace(r.allocations_that_succeed);
        const comma_list_result list = split_comma_list(r.text);
        EXPECT_EQ(list.outcome, r.outcome);
        EXPECT_EQ(list.block, nullptr);
    }
}

TEST(MultiStringFromSet, EmptySetGivesTwoNuls) {
    const platform::heap_block<char16_t> block = multi_string_from_set({});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block.get()[0], u'\0');
#if CLOUDSCAN_ASAN
    // The second unit is read only once the sanitizer says it lies in the block: a block one unit
    // short would otherwise be read past its end and pass on whatever lies there.
    ASSERT_EQ(__asan_region_is_poisoned(block.get(), 2 * sizeof(char16_t)), nullptr)
        << "the block holds two units";
    EXPECT_EQ(block.get()[1], u'\0');
#else
    GTEST_SKIP() << "only the address sanitizer knows the block's size";
#endif
}

TEST(MultiStringFromSet, HoldsTheStringsInTheirOrder) {
    const platform::heap_block<char16_t> block = multi_string_from_set({u"B", u"C:\\a", u"b"});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block_units(block.get()), std::u16string(u"B\0C:\\a\0b\0\0", 10));
}

TEST(MultiStringFromSet, NullWhenTheBlockCannotBeHad) {
    const FaultHookGuard guard(0);
    EXPECT_EQ(multi_string_from_set({u"a"}), nullptr);
}

struct path_case {
    std::u16string candidate;
    path_verdict verdict;
    std::u16string added;  // kept: the stored form
};

void PrintTo(const path_case& c, std::ostream* os) { *os << '[' << narrow(c.candidate) << ']'; }

std::vector<std::u16string> stored_list(accepted_paths& accepted) {
    const auto& paths = accepted.sorted_distinct();
    return {paths.begin(), paths.end()};
}

class AcceptPath : public ::testing::TestWithParam<path_case> {};

TEST_P(AcceptPath, AddsTheStoredFormOrSaysWhyNot) {
    accepted_paths accepted;
    const path_form form = accept_path(accepted, GetParam().candidate);
    EXPECT_EQ(form.verdict, GetParam().verdict);
    if (GetParam().verdict == path_verdict::kept) {
        EXPECT_EQ(form.stored, GetParam().added);
        EXPECT_EQ(stored_list(accepted), std::vector<std::u16string>{GetParam().added});
    } else {
        EXPECT_TRUE(stored_list(accepted).empty());
    }
}

constexpr path_verdict blank = path_verdict::blank, in_quotes = path_verdict::empty_in_quotes,
                       full_stop = path_verdict::leading_full_stop,
                       parent = path_verdict::parent_step,
                       rejected = path_verdict::rejected_character, kept = path_verdict::kept;

INSTANTIATE_TEST_SUITE_P(
    Drops, AcceptPath,
    ::testing::Values(path_case{u"", blank, u""}, path_case{u"  ", blank, u""},
                      path_case{u"\t\n", blank, u""}, path_case{u"\r", blank, u""},
                      path_case{u".\\temp", full_stop, u""}, path_case{u".hidden", full_stop, u""},
                      path_case{u"C:\\a\\..\\b", parent, u""}, path_case{u"..\\b", full_stop, u""},
                      path_case{u"C:\\a/b", rejected, u""}, path_case{u"C:\\a*.tmp", rejected, u""},
                      path_case{u"C:\\a?", rejected, u""}, path_case{u"C:\\x|y", rejected, u""},
                      path_case{u"C:\\a<b", rejected, u""}, path_case{u"C:\\a>b", rejected, u""},
                      path_case{u"C:\\a\"b", rejected, u""}, path_case{u"\"", in_quotes, u""},
                      path_case{u"\"\"", in_quotes, u""}, path_case{u"\".\\x\"", full_stop, u""},
                      path_case{u" \"C:\\x\"", rejected, u""},
                      path_case{u"\"C:\\a\\..\\b\"", parent, u""},
                      path_case{u"\"C:\\a|b\"", rejected, u""},
                      path_case{u"C:\\a|b\\..\\c", parent, u""}));

INSTANTIATE_TEST_SUITE_P(
    Accepts, AcceptPath,
    ::testing::Values(
        path_case{u"C:\\Program Files\\", kept, u"C:\\Program Files\\"},
        path_case{u"C:\\a..b", kept, u"C:\\a..b"},
        path_case{u"\\\\server\\share\\", kept, u"\\\\server\\share\\"},
        path_case{u" C:\\x", kept, u" C:\\x"}, path_case{u"C:\\x \t", kept, u"C:\\x \t"},
        path_case{u"\"C:\\x y\"", kept, u"C:\\x y"}, path_case{u"\"C:\\x", kept, u"C:\\x"},
        path_case{u"\"C:\\x\"tail", kept, u"C:\\x"},
        path_case{u"\"C:\\Data\"\\", kept, u"C:\\Data"}, path_case{u"\"C:\\x\"\"", kept, u"C:\\x"},
        path_case{u"C:a:b", kept, u"C:a:b"}, path_case{u"x.", kept, u"x."},
        path_case{u"x.hidden", kept, u"x.hidden"},
        path_case{u"C:\\\u00C4\\", kept, u"C:\\\u00C4\\"}));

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
            accepted_paths accepted;
            accept_path(accepted, with(bad));
            EXPECT_TRUE(stored_list(accepted).empty()) << narrow(with(bad));
        }
        for (const char16_t* harmless : {u".", u"..x", u".x.x", u".\\"}) {
            accepted_paths accepted;
            accept_path(accepted, with(harmless));
            EXPECT_EQ(stored_list(accepted), std::vector<std::u16string>{with(harmless)});
        }
    }
}

// The stored list is the same whether the set lays the list out in a room (handing an ascending
// one over as it is) or sorts and copies it: in order, out of order, with repeats, a gap left by a
// quote, a rejected path, and a room too small for the whole list.
TEST(AcceptPathSet, StoresTheSameListWithOrWithoutRoom) {
    const std::vector<std::vector<std::u16string>> lists = {
        {},
        {u"C:\\a", u"C:\\b", u"C:\\c"},
        {u"C:\\b", u"C:\\a", u"C:\\c"},
        {u"C:\\a", u"C:\\a", u"C:\\b"},
        {u"C:\\a", u"C:\\ab", u"C:\\b", u"C:\\a|b", u"C:\\c"},
        {u"C:\\a", u"\"C:\\b\"", u"C:\\c"},
        {u"C:\\ab", u"C:\\a"},
    };
    for (const auto& list : lists) {
        std::set<std::u16string> expected;
        for (const auto& candidate : list) {
            const path_form form = stored_path_form(candidate);
            if (form.kept()) expected.insert(std::u16string(form.stored));
        }
        for (const std::size_t room : {0, 2, 9, 1000}) {
            SCOPED_TRACE(room);
            accepted_paths accepted;
            if (room > 0) accepted.reserve_room(room);
            for (int twice = 0; twice < 2; ++twice) {  // the second list reuses what the first left
                for (const auto& candidate : list) {
                    char16_t* space = accepted.candidate_space(candidate.size());
                    std::copy(candidate.begin(), candidate.end(), space);
                    accept_path(accepted, {space, candidate.size()});
                }
                const platform::heap_block<char16_t> block = accepted.stored_list();
                ASSERT_NE(block, nullptr);
                const std::vector<std::u16string> items = multi_string_items(block.get());
                EXPECT_EQ(items, std::vector<std::u16string>(expected.begin(), expected.end()));
                if (items.empty()) {
                    EXPECT_EQ(block.get()[1], u'\0');
                }
            }
        }
    }
}

// The set's stored list, whether a candidate stands in the set's own space (as the reader writes
// it) or elsewhere, and across many of the set's blocks.
TEST(AcceptPathSet, MergesEqualPathsAndKeepsOrdinalOrder) {
    accepted_paths accepted;
    accept_path(accepted, u"C:\\x");
    accept_path(accepted, u"\"C:\\x\"");
    EXPECT_EQ(stored_list(accepted), std::vector<std::u16string>{u"C:\\x"});

    accept_path(accepted, u"C:\\b");
    accept_path(accepted, u"C:\\B");
    const std::u16string_view in_place = u"\"C:\\a\"";
    char16_t* space = accepted.candidate_space(in_place.size());
    std::copy(in_place.begin(), in_place.end(), space);
    accept_path(accepted, {space, in_place.size()});
    accept_path(accepted, u"c:\\x");
    EXPECT_EQ(stored_list(accepted),
              (std::vector<std::u16string>{u"C:\\B", u"C:\\a", u"C:\\b", u"C:\\x", u"c:\\x"}));

    accepted.clear();
    EXPECT_TRUE(stored_list(accepted).empty());
    std::set<std::u16string> expected;
    const std::u16string long_tail(3000, u'x');
    for (int i = 0; i < 200; ++i) {
        std::u16string path = u"C:\\" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              long_tail + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        if (i % 2 == 0) {
            char16_t* units = accepted.candidate_space(path.size() + 1);
            std::copy(path.begin(), path.end(), units);
            accept_path(accepted, {units, path.size()});
        } else {
            accept_path(accepted, path);
        }
        expected.insert(path);
    }
    EXPECT_EQ(stored_list(accepted), std::vector<std::u16string>(expected.begin(), expected.end()));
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
            SCOPED_TRACE(std::to_string(alphabet.size()) + " units, " + std::to_string(count) +
                         " paths");
            std::uniform_int_distribution<std::size_t> length(1, 40), unit(0, alphabet.size() - 1);
            std::vector<std::u16string> paths;
            for (std::size_t i = 0; i < count; ++i) {
                // A shared start of any length makes the keys tie far into the paths.
                std::u16string path =
                    i % 3 == 0 && !paths.empty() ? paths[i / 2].substr(0, length(random)) : u"";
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

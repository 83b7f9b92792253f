// Where Wine's runtime is known to differ from the Universal C Runtime. The platform tables skip
// these rows under Wine; here they are pinned, so a Wine that is fixed shows up.
#include <gtest/gtest.h>

#include <string>

#include "host/cli/windows/registry_apply.h"
#include "platform/codepage.h"
#include "platform/crt.h"
#include "tests/windows/windows_support.h"

namespace {

// The magnitude overflows first, so the result saturates; Wine negates the saturated value.
TEST(WineQuirk, WcstoulOfANegativeOverflow) {
    const uint32_t value = platform::crt_wcstoul(u"-4294967296", nullptr, 10);
    if (windows_test::running_under_wine()) {
        EXPECT_EQ(value, 1u)
            << "Wine now saturates: run Crt.WcstoulNegativeOverflowSaturates under Wine";
    } else {
        EXPECT_EQ(value, 4294967295u);
    }
}

// Windows gives one U+FFFD per maximal subpart of an invalid sequence, as the Linux stand-in
// does. Wine's decoder takes a lead byte and its second byte as one unit before it checks the
// second byte's range, and gives one U+FFFD for the pair; and where fewer bytes are left than
// the lead byte announces, it gives one U+FFFD for all that is left, the bytes after the lead
// byte included (so with a length of -1, the NUL as well).
TEST(WineQuirk, Utf8ToWideReplacementCharacters) {
    const struct {
        std::string utf8;
        std::u16string wine;
        std::u16string windows;
    } rows[] = {
        {"a\xe0\x9fzz", u"a\uFFFDzz", u"a\uFFFD\uFFFDzz"},
        {"a\xf0\x8fzzz", u"a\uFFFDzzz", u"a\uFFFD\uFFFDzzz"},
        {"a\xed\xa0zz", u"a\uFFFDzz", u"a\uFFFD\uFFFDzz"},
        {"a\xf4\x90zzz", u"a\uFFFDzzz", u"a\uFFFD\uFFFDzzz"},
        {"\xed\xa0\x80", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"a\xe2z", u"a\uFFFD", u"a\uFFFDz"},
    };
    for (const auto& row : rows) {
        const int size = static_cast<int>(row.utf8.size());
        std::u16string wide(row.utf8.size(), u'\0');
        const int units = platform::multibyte_to_wide(platform::code_page::utf8, row.utf8.data(),
                                                      size, wide.data(), size);
        wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
        if (windows_test::running_under_wine()) {
            EXPECT_EQ(wide, row.wine) << ::testing::PrintToString(row.utf8)
                                      << ": Wine now converts as Windows does: run "
                                         "Codepage.Utf8ToWideReplacesEachMaximalSubpart under Wine";
        } else {
            EXPECT_EQ(wide, row.windows) << ::testing::PrintToString(row.utf8);
        }
    }
}

// Wine has no registry transactions: advapi32 has no RegOpenKeyTransactedW, and its
// RegCreateKeyTransactedW answers ERROR_CALL_NOT_IMPLEMENTED, so an import's values are stored
// value by value there.
TEST(WineQuirk, RegistryTransactionsAreNotImplemented) {
    cli::opened_key root;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"real", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, root.out(), nullptr),
              ERROR_SUCCESS);
    const DWORD level = 5;
    const cli::stored_value value{L"detect_level",
                                  REG_DWORD,
                                  {reinterpret_cast<const BYTE*>(&level),
                                   reinterpret_cast<const BYTE*>(&level) + sizeof level}};
    const cli::apply_outcome outcome = cli::apply_values(root.get(), L"settings", {value});
    EXPECT_EQ(outcome.failed, cli::apply_outcome::step::none);
    if (windows_test::running_under_wine()) {
        const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
        EXPECT_EQ(GetProcAddress(advapi, "RegOpenKeyTransactedW"), nullptr);
        const auto create_key = reinterpret_cast<decltype(&RegCreateKeyTransactedW)>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "RegCreateKeyTransactedW")));
        ASSERT_NE(create_key, nullptr);
        HKEY key = nullptr;
        EXPECT_EQ(create_key(root.get(), L"other", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr, nullptr, nullptr),
                  ERROR_CALL_NOT_IMPLEMENTED);
        EXPECT_EQ(outcome.way, cli::apply_way::value_by_value)
            << "Wine now has registry transactions: run the transacted rows of ApplyValues under "
               "Wine";
    } else {
        EXPECT_EQ(outcome.way, cli::apply_way::transacted);
    }
}

}  // namespace

// Where Wine's runtime is known to differ from the Universal C Runtime. The platform tables skip
// these rows under Wine; here they are pinned, so a Wine that is fixed shows up.
#include <windows.h>

#include <aclapi.h>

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

// Wine keeps no security descriptor of a file: it makes one from the Unix mode, which the rules
// given at creation only set. So a protected DACL reads back unprotected, and a file made in a
// directory takes nothing the directory hands down, but what its own mode grants.
TEST(WineQuirk, FileAccessRulesComeFromTheUnixMode) {
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof everyone;
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sid_size));
    alignas(DWORD) BYTE acl_bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    auto* acl = reinterpret_cast<PACL>(acl_bytes);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) &&
                AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                      FILE_ALL_ACCESS, everyone) &&
                InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const windows_test::scratch_dir scratch;
    const std::wstring directory = (scratch / L"ruled").wstring();
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), &attributes));
    const std::wstring file = directory + L"\\inside.txt";
    const HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    PACL directory_acl = nullptr, file_acl = nullptr;
    PSECURITY_DESCRIPTOR directory_rules = nullptr, file_rules = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(directory.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &directory_acl, nullptr, &directory_rules),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &file_acl, nullptr, &file_rules),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(directory_rules, &control, &revision));
    const bool protected_dacl = (control & SE_DACL_PROTECTED) != 0;
    const bool handed_down = file_acl != nullptr && file_acl->AceCount == 1;
    LocalFree(directory_rules);
    LocalFree(file_rules);
    if (windows_test::running_under_wine()) {
        EXPECT_FALSE(protected_dacl) << "Wine now keeps a DACL's protection: check it under Wine "
                                        "in StandardInputCopy.OnlyThisUserAndTheSystemMayOpenIt";
        EXPECT_FALSE(handed_down);
    } else {
        EXPECT_TRUE(protected_dacl);
        EXPECT_TRUE(handed_down);
    }
}

}  // namespace

// The dry run's copy of the product's key: every value byte for byte with its type, every
// sub-key at every depth, into a volatile key; and a sub-key it may not read stops it.
#include <gtest/gtest.h>

#include <string>

#include "host/cli/windows/registry_copy.h"
#include "tests/windows/windows_support.h"

namespace {

// A key created below `parent`, owned by the object.
struct created_key : cli::opened_key {
    created_key(HKEY parent, const wchar_t* path, DWORD options) {
        status = RegCreateKeyExW(parent, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, out(),
                                 nullptr);
    }
    LSTATUS status;
};

// The source is below the test's own HKEY_LOCAL_MACHINE; the copy a volatile key beside it.
TEST(RegistryCopy, CopiesEveryValueAndSubKeyAsStored) {
    const created_key source(HKEY_LOCAL_MACHINE, L"source", REG_OPTION_NON_VOLATILE);
    ASSERT_EQ(source.status, ERROR_SUCCESS);
    ASSERT_TRUE(windows_test::write_values_of_every_kind(source.get()));
    // Larger than any first guess of a buffer, and a name longer than a key's may be.
    const std::string large(5000, '\x5a');
    const std::wstring long_name(1000, L'n');
    ASSERT_EQ(RegSetValueExW(source.get(), long_name.c_str(), 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(large.data()),
                             static_cast<DWORD>(large.size())),
              ERROR_SUCCESS);
    const created_key deep(source.get(), L"a\\b\\c\\d\\e\\f\\g\\h", REG_OPTION_NON_VOLATILE);
    const created_key empty(source.get(), L"empty", REG_OPTION_NON_VOLATILE);
    ASSERT_EQ(deep.status, ERROR_SUCCESS);
    ASSERT_EQ(empty.status, ERROR_SUCCESS);
    const DWORD level = 8;
    ASSERT_EQ(RegSetValueExW(deep.get(), L"level", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&level), 4),
              ERROR_SUCCESS);

    const created_key copy(HKEY_LOCAL_MACHINE, L"copy", REG_OPTION_VOLATILE);
    ASSERT_EQ(copy.status, ERROR_SUCCESS);
    ASSERT_EQ(cli::copy_key_tree(source.get(), copy.get()), ERROR_SUCCESS);
    const std::string copied = windows_test::registry_tree_text(copy.get());
    EXPECT_EQ(copied, windows_test::registry_tree_text(source.get()));
    EXPECT_NE(copied.find("[a\\b\\c\\d\\e\\f\\g\\h]\n  \"level\" type 4: 08 00 00 00\n"),
              std::string::npos)
        << copied;
}

TEST(RegistryCopy, ASubKeyThatMayNotBeReadStopsTheCopy) {
    const created_key source(HKEY_LOCAL_MACHINE, L"source", REG_OPTION_NON_VOLATILE);
    const created_key closed(source.get(), L"closed", REG_OPTION_NON_VOLATILE);
    ASSERT_EQ(closed.status, ERROR_SUCCESS);
    ASSERT_TRUE(windows_test::grant_everyone(closed.get(), 0));
    const created_key copy(HKEY_LOCAL_MACHINE, L"copy", REG_OPTION_VOLATILE);
    EXPECT_EQ(cli::copy_key_tree(source.get(), copy.get()), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(windows_test::grant_everyone(closed.get(), KEY_ALL_ACCESS));
}

}  // namespace

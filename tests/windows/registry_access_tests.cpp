// A process that may read the settings key but not write it: a DACL granting only KEY_READ,
// which holds even for Wine's administrator. Opening and creating both ask for write access and
// fail with 5, so the import writes nothing, does not even read the settings, logs the key and
// fails.
#include <gtest/gtest.h>

#include <string>

#include "module/entry_points.h"
#include "platform/registry.h"
#include "tests/windows/windows_support.h"

namespace {

using windows_test::grant_everyone;
using windows_test::settings_dword;
using windows_test::settings_key_path;

class ReadOnlySettingsKey : public ::testing::Test {
protected:
    void SetUp() override {
        // This handle was opened with full access before the DACL changed, so it can restore it.
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings_key_path, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &owner_, nullptr),
            ERROR_SUCCESS);
        const DWORD enabled = 7, detect_level = 5;
        ASSERT_EQ(RegSetValueExW(owner_, L"enabled", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&enabled), 4),
                  0);
        ASSERT_EQ(RegSetValueExW(owner_, L"detect_level", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&detect_level), 4),
                  0);
        ASSERT_TRUE(grant_everyone(owner_, KEY_READ));
    }
    void TearDown() override {
        if (owner_ == nullptr) return;
        grant_everyone(owner_, KEY_ALL_ACCESS);
        RegCloseKey(owner_);
    }
    HKEY owner_ = nullptr;
};

TEST_F(ReadOnlySettingsKey, OpenAndCreateWithWriteAccessAreRefused) {
    const uint32_t read_write = platform::key_read | platform::key_write;
    HKEY key = nullptr;
    EXPECT_EQ(platform::reg_open_key(platform::local_machine_key(),
                                     u"software\\Halvex\\Orvane\\OV_CLOUDSCAN", read_write, &key),
              platform::status::access_denied);
    EXPECT_EQ(platform::reg_create_key(platform::local_machine_key(),
                                       u"software\\Halvex\\Orvane\\OV_CLOUDSCAN", read_write, &key),
              platform::status::access_denied);
    ASSERT_EQ(
        platform::reg_open_key(platform::local_machine_key(),
                               u"software\\Halvex\\Orvane\\OV_CLOUDSCAN", platform::key_read, &key),
        platform::status::success)
        << "reading is still allowed";
    platform::reg_close_key(key);
}

TEST_F(ReadOnlySettingsKey, ImportWritesNothingAndFails) {
    const windows_test::scratch_dir dir;
    const auto document = dir / L"import.xml";
    windows_test::write_bytes(document, windows_test::document_with_section(1, 9));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ImportFromXml(document.u16string().c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OV_CONFIGD: Failed to open registry key (software\\Halvex\\Orvane\\OV_CLOUDSCAN)\n");
    EXPECT_EQ(settings_dword(L"enabled"), 7u) << "the module's own value is not written";
    EXPECT_EQ(settings_dword(L"detect_level"), 5u) << "korvel stores nothing";
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(owner_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
}

}  // namespace

// Every test of the Windows suite gets a HKEY_LOCAL_MACHINE of its own: a fresh scratch key below
// HKEY_CURRENT_USER, mapped in for this process with RegOverridePredefKey while the test runs,
// as the Linux suite gives each test a registry file of its own. The module, korvel.dll and the
// test all see it through the real registry functions. Compiled into every test program that
// links GoogleTest's main.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class scratch_local_machine : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // Wine hands out process ids again, and a test killed in its run leaves its key behind:
        // a name already taken is passed over, so that no test starts with what another held.
        HKEY scratch = nullptr;
        LONG status = ERROR_ALREADY_EXISTS;
        while (status == ERROR_ALREADY_EXISTS) {
            path_ = L"Software\\cloudscan-tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++tests_);
            DWORD disposition = 0;
            status = RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &scratch,
                                     &disposition);
            if (status == ERROR_SUCCESS && disposition != REG_CREATED_NEW_KEY) {
                RegCloseKey(scratch);
                status = ERROR_ALREADY_EXISTS;
            }
        }
        if (status == ERROR_SUCCESS) {
            status = RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch);
            RegCloseKey(scratch);
        }
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "no scratch HKEY_LOCAL_MACHINE (error %ld)\n", status);
            std::abort();
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }

private:
    std::wstring path_;
    unsigned tests_ = 0;
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new scratch_local_machine);
    return true;
}();

}  // namespace

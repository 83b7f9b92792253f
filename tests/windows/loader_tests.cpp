// cloudscan_config.dll as the configuration host sees it: loaded by file name, its three entry
// points found by plain name, its version resource, and both operations end to end through
// korvel.dll and the real registry.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/windows_support.h"

namespace {

using windows_test::loaded_module;

TEST(Loader, FindsExactlyTheThreeEntryPointsByPlainName) {
    const loaded_module module;
    ASSERT_NE(module.handle(), nullptr) << "LoadLibraryW failed with " << GetLastError();
    EXPECT_NE(module.export_to_xml, nullptr);
    EXPECT_NE(module.import_from_xml, nullptr);
    EXPECT_NE(module.advanced_op, nullptr);
    // Nothing else is reachable by name: not the operations, not the host library's functions,
    // not the entry routine, not a decorated spelling of an export.
    for (const char* name :
         {"export_to_config_file", "import_from_config_file", "DllMain", "log_initialize",
          "cfg_get_cloudscan_settings", "_ExportToXml", "ExportToXml@12", "exporttoxml"})
        EXPECT_EQ(module.find(name), nullptr) << name;
}

TEST(Loader, NullPathFailsWithoutTouchingAnything) {
    const loaded_module module;
    ASSERT_NE(module.export_to_xml, nullptr);
    EXPECT_EQ(module.export_to_xml(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(module.import_from_xml(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(module.advanced_op(nullptr, u"export-install", nullptr, nullptr), -1);
}

TEST(Loader, CarriesAVersionResource) {
    const std::wstring file =
        (windows_test::program_directory() / L"cloudscan_config.dll").wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_NE(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD expected_ms = (CLOUDSCAN_VERSION_MAJOR << 16) | CLOUDSCAN_VERSION_MINOR;
    EXPECT_EQ(fixed->dwFileVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwProductVersionMS, expected_ms);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    for (const wchar_t* key : {L"\\StringFileInfo\\040904B0\\FileDescription",
                               L"\\StringFileInfo\\040904B0\\FileVersion",
                               L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length))
            << key;
        EXPECT_GT(length, 1u);
    }
    wchar_t* version = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&version), &length));
    EXPECT_EQ(std::wstring(version), std::to_wstring(CLOUDSCAN_VERSION_MAJOR) + L"." +
                                         std::to_wstring(CLOUDSCAN_VERSION_MINOR) + L"." +
                                         std::to_wstring(CLOUDSCAN_VERSION_PATCH));
}

// Import through the loaded module: korvel.dll stores the record below the settings key, the
// module writes "enabled" itself; the export then shows what the registry holds.
TEST(Loader, ImportThenExportThroughKorvelAndTheRegistry) {
    const loaded_module module;
    ASSERT_NE(module.import_from_xml, nullptr);
    const windows_test::scratch_dir dir;
    const auto document = dir / L"import.xml";
    windows_test::write_bytes(document, windows_test::document_with_section(0, 7));
    ASSERT_EQ(module.import_from_xml(document.u16string().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(windows_test::settings_dword(L"enabled"), 0u);
    EXPECT_EQ(windows_test::settings_dword(L"detect_level"), 7u);

    const auto target = dir / L"export.xml";
    windows_test::write_bytes(
        target,
        "<orvane_configuration><cloudscan>stale section</cloudscan><x/></orvane_configuration>");
    ASSERT_EQ(module.export_to_xml(target.u16string().c_str(), nullptr, nullptr), 0);
    const std::string saved = windows_test::read_bytes(target);
    EXPECT_EQ(saved.find("stale section"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<enabled>0</enabled>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<detect_level>7</detect_level>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<![CDATA[C:\\Build\\]]>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\n"), std::string::npos) << "saved in text mode, as TinyXML saves";
}

TEST(Loader, AdvancedOpSelectsTheOperationByItsWord) {
    const loaded_module module;
    ASSERT_NE(module.advanced_op, nullptr);
    const windows_test::scratch_dir dir;
    const auto file = dir / L"config.xml";
    const std::string document = windows_test::document_with_section(1, 5);

    windows_test::write_bytes(file, document);
    ASSERT_EQ(module.advanced_op(file.u16string().c_str(), u"Export-Install", nullptr, nullptr), 0);
    EXPECT_EQ(windows_test::settings_dword(L"detect_level"), 5u) << "any other word imports";
    EXPECT_EQ(windows_test::read_bytes(file), document) << "an import leaves the file alone";

    ASSERT_EQ(module.advanced_op(file.u16string().c_str(), u"export-install", nullptr, nullptr), 0);
    EXPECT_NE(windows_test::read_bytes(file), document) << "the exact word exports";
}

}  // namespace

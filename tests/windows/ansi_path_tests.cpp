// File paths go to the ANSI code page, 1252 in a default Wine prefix and on western Windows.
// There U+4E2D becomes "?" and U+0100 would become "A" by best fit: such a path cannot be
// represented, so the operations fail with -1 rather than open or replace a file of another name.
#include <gtest/gtest.h>

#include <string>

#include "module/entry_points.h"
#include "platform/codepage.h"
#include "tests/windows/windows_support.h"

namespace {

using platform::code_page;

class AnsiPaths : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetACP() != 1252)
            GTEST_SKIP() << "the expectations are those of code page 1252, not " << GetACP();
    }
};

TEST_F(AnsiPaths, CharactersOutsideTheCodePageAreReportedNotFitted) {
    const struct {
        const char16_t* wide;
        bool exact;
        const char* bytes;  // when exact
    } rows[] = {
        {u"C:\\caf\u00e9.xml", true, "C:\\caf\xe9.xml"},
        {u"C:\\\u20ac.xml", true, "C:\\\x80.xml"},  // the euro sign is in 1252
        {u"C:\\\u0100.xml", false, nullptr},        // best fit would give "A"
        {u"C:\\\u4e2d.xml", false, nullptr},        // "?"
        {u"C:\\\xd800.xml", false, nullptr},        // a lone surrogate
    };
    for (const auto& row : rows) {
        char buffer[64] = {};
        bool inexact = !row.exact;
        const int bytes = platform::wide_to_multibyte(code_page::ansi, row.wide, -1, buffer,
                                                      sizeof buffer, &inexact);
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(inexact, !row.exact) << std::string(buffer);
        if (row.exact) {
            EXPECT_STREQ(buffer, row.bytes);
        }
    }
}

TEST_F(AnsiPaths, AnUnrepresentablePathNamesNoFile) {
    const windows_test::scratch_dir dir;
    const std::string document = windows_test::document_with_section(1, 3);
    // The file of the best-fit name, and the file of the exact name itself.
    for (const wchar_t* name : {L"A.xml", L"\u0100.xml"})
        windows_test::write_bytes(dir / name, document);
    const std::u16string path = (dir / L"\u0100.xml").u16string();

    EXPECT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(windows_test::settings_dword(L"detect_level"), std::nullopt)
        << "nothing was imported";
    for (const wchar_t* name : {L"A.xml", L"\u0100.xml"})
        EXPECT_EQ(windows_test::read_bytes(dir / name), document) << "untouched";
}

TEST_F(AnsiPaths, ARepresentableNonAsciiPathIsUsed) {
    const windows_test::scratch_dir dir;
    const auto file = dir / L"caf\u00e9.xml";
    windows_test::write_bytes(file, windows_test::document_with_section(1, 6));
    ASSERT_EQ(ImportFromXml(file.u16string().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(windows_test::settings_dword(L"detect_level"), 6u);
    ASSERT_EQ(ExportToXml(file.u16string().c_str(), nullptr, nullptr), 0);
    EXPECT_NE(windows_test::read_bytes(file).find("<detect_level>6</detect_level>"),
              std::string::npos);
}

}  // namespace

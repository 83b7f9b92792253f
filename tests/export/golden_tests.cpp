// A full export compared byte for byte with the file it must give: TinyXML's printed layout of
// the whole document with the new section at the end of the root.
#include <gtest/gtest.h>

#include <string>

#include "export/export_document.h"
#include "tests/export/export_support.h"
#include "tests/support/korvel_double.h"

namespace {

// Copies a fixed input document into a scratch directory, gives the host double known settings,
// runs the export on the copy and compares the saved bytes with a stored result. The fill is set
// before the export runs because the export's own requests for the record are what call it. The
// copy keeps the stored input unchanged, since the export writes to the path it is given.
TEST(Golden, FullExport) {
    const std::filesystem::path golden(EXPORT_TEST_GOLDEN_DIR);
    const export_test::scratch_dir dir;
    const auto file = dir / "config.xml";
    export_test::write_bytes(file, export_test::read_bytes(golden / "full_input.xml"));
    korvel_double::reset();
    korvel_double::current().fill = [](cloudscan_settings& r, uint8_t flag) {
        if (flag != 0) return;
        r.enabled = 1;
        r.detect_level = 3;
        r.type = 1;
        r.response_timeout = 120;
        r.executables_on_removable_media = 1;
        r.executables_on_mapped_nw_drives = 0;
        r.web_downloads = 1;
        r.email_downloads = 1;
        r.action = 1;
        r.on_error = 1;
        r.exclude_files_from_trusted_sources = 1;
        // The section has no element for this value, so it must not show up in the saved bytes.
        r.notification_type = 2;
        r.exclude_files_and_folders = 1;
        r.submit_by_extensions_enabled = 1;
        r.use_custom_extensions = 1;
        r.custom_extensions = korvel_double::make_multi_string({u"exe", u"dll", u"js"});
        r.trusted_source_count = 2;
        // The second source has &, < and > in its name, so the comparison also covers markup
        // characters.
        r.trusted_sources = korvel_double::make_trusted_sources(
            {{u"Halvex Updates", u"Halvex Software Ltd"}, {u"R&D <tools>", u"CN=R&D"}});
        r.folders = korvel_double::make_multi_string({u"C:\\Build\\", u"D:\\Data\\"});
        r.files = korvel_double::make_multi_string({u"C:\\Tools\\scan.exe"});
    };
    ASSERT_EQ(export_to_config_file(export_test::wide_path(file).c_str()), 0);
    EXPECT_EQ(export_test::read_bytes(file),
              export_test::saved_line_ends(export_test::read_bytes(golden / "full_export.xml")));
}

}  // namespace

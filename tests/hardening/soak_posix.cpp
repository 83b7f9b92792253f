// Many alternating imports and exports in one process: the heap in use stays flat after the first
// hundred, and document_version follows the documents imported. Labelled "soak" in CTest.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <string>

#include "import/import_driver.h"
#include "module/entry_points.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_SANITIZER 1
#endif
#endif

#if defined(SOAK_UNDER_SANITIZER)
// The sanitizer's allocator keeps its own count of the bytes in use.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int rounds = 10000;

#if defined(SOAK_UNDER_SANITIZER)
std::size_t heap_in_use() { return __sanitizer_get_current_allocated_bytes(); }
#else
std::size_t heap_in_use() { return mallinfo2().uordblks; }
#endif

std::string document(const std::string& version_element, bool legacy_section) {
    const std::string section =
        "<cloudscan><detect_level>5</detect_level><exceptions><folders><folder>C:\\Data</folder>"
        "</folders><trusted_sources><trusted_source><display_name>V</display_name><signing_cert>"
        "<common_name>CN=V</common_name></signing_cert></trusted_source></trusted_sources>"
        "</exceptions></cloudscan>";
    return "<orvane_configuration>" + version_element +
           (legacy_section ? "<antivirus><real_time_protection>" + section +
                                 "</real_time_protection></antivirus>"
                           : section) +
           "</orvane_configuration>";
}

TEST(Soak, AlternatingImportsAndExportsHoldTheHeapFlat) {
    // Every export flushes its file to disk: on a memory file system, when there is one, the run
    // measures the module rather than the disk.
    const bool shm = std::filesystem::is_directory("/dev/shm");
    hardening::scratch_directory scratch(shm ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::path());
    struct step {
        std::u16string path;
        const char* version_after;  // document_version once this document is imported
        bool imports_section;
    };
    const step cycle[] = {
        {hardening::wide_path(scratch.write(
             "current.xml", document("<orvane_version>6.0.0</orvane_version>", false))),
         "6.0.0", true},
        // No version: judged by the last one, 6.0.0, so its legacy section is not read.
        {hardening::wide_path(scratch.write("unversioned.xml", document("", true))), "6.0.0",
         false},
        {hardening::wide_path(
             scratch.write("legacy.xml", document("<version>5.4.0</version>", true))),
         "5.4.0", true},
        // Now judged by 5.4.0: the same document's legacy section is read.
        {hardening::wide_path(scratch.write("unversioned.xml", document("", true))), "5.4.0", true},
    };
    const std::u16string export_path =
        hardening::wide_path(scratch.write("export.xml", hardening::export_target_document));
    korvel_double::reset();
    korvel_double::current().fill = [](cloudscan_settings& record, uint8_t flag) {
        if (flag != 0) return;
        record.custom_extensions = korvel_double::make_multi_string({u"exe", u"dll"});
        record.folders = korvel_double::make_multi_string({u"C:\\Loaded\\"});
        record.trusted_source_count = 1;
        record.trusted_sources = korvel_double::make_trusted_sources({{u"Loaded", u"CN=Loaded"}});
    };

    std::size_t after_first_hundred = 0;
    for (int round = 0; round < rounds; ++round) {
        const step& next = cycle[round % 4];
        // The double's own records of the calls, cleared so that only the module's heap counts.
        korvel_double::current().calls.clear();
        korvel_double::current().stored.clear();
        korvel_double::current().handles_seen.clear();
        ASSERT_EQ(ImportFromXml(next.path.c_str(), nullptr, nullptr), 0) << "round " << round;
        ASSERT_EQ(document_version, next.version_after) << "round " << round;
        ASSERT_EQ(korvel_double::current().stored.size(), next.imports_section ? 1u : 0u)
            << "round " << round;
        ASSERT_EQ(ExportToXml(export_path.c_str(), nullptr, nullptr), 0) << "round " << round;
        ASSERT_TRUE(korvel_double::current().log_lines.empty());
        if (round == 99) after_first_hundred = heap_in_use();
    }
    const std::size_t at_end = heap_in_use();
    RecordProperty("heap_after_100", static_cast<int>(after_first_hundred));
    RecordProperty("heap_at_end", static_cast<int>(at_end));
    // A leak of even a few bytes a round would pass this many times over.
    EXPECT_LE(at_end, after_first_hundred + 16 * 1024)
        << "heap after 100 rounds " << after_first_hundred << ", after " << rounds << " rounds "
        << at_end;
}

}  // namespace

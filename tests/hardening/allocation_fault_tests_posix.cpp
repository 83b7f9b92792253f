// Allocation failures along one whole import and one whole export: for every N, the N-th
// allocation of the runtime heap, and separately the N-th operator new, fails. No run crashes or
// leaks (LeakSanitizer checks the sanitizer build at exit), every record obtained is released,
// the import's file is never written, a failed export leaves its file byte for byte, and each
// value the import stores is either the document's or, on its documented fallback, the loaded one.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "export/wide_text.h"
#include "module/entry_points.h"
#include "tests/hardening/support/fault_injection.h"
#include "tests/hardening/support/scratch.h"
#include "tests/support/korvel_double.h"

namespace {

using faults::allocator;
using hardening::settings_value;

constexpr std::size_t sweep_limit = 200000;  // far above the allocations of one operation

const char* name_of(allocator which) {
    switch (which) {
    case allocator::crt_heap:
        return "runtime heap";
    case allocator::operator_new:
        return "operator new";
    default:
        return "operator new, TinyXML's too";
    }
}

// Which parts of a stored record fell back to the loaded settings.
struct fallbacks {
    std::set<std::string> seen;
};

// Each 32-bit word of the record, and each list, is the document's value or the loaded one.
void expect_document_or_loaded(const settings_value& stored, const settings_value& document,
                               const settings_value& loaded, fallbacks& observed) {
    const auto* s = reinterpret_cast<const uint8_t*>(&stored.scalars);
    const auto* d = reinterpret_cast<const uint8_t*>(&document.scalars);
    // The loaded record with its pointers and count cleared, as stored values are compared.
    const cloudscan_settings loaded_scalars =
        hardening::from_stored({loaded.scalars, {}, {}, {}, {}, {}}).scalars;
    const auto* lc = reinterpret_cast<const uint8_t*>(&loaded_scalars);
    for (std::size_t offset = 0; offset < sizeof(cloudscan_settings); offset += 4) {
        const bool as_document = std::memcmp(s + offset, d + offset, 4) == 0;
        const bool as_loaded = std::memcmp(s + offset, lc + offset, 4) == 0;
        EXPECT_TRUE(as_document || as_loaded) << "record word at offset " << offset;
        if (!as_document) observed.seen.insert("word " + std::to_string(offset));
    }
    const auto check_list = [&observed](const char* name, const auto& got, const auto& want,
                                        const auto& kept) {
        EXPECT_TRUE(got == want || got == kept) << name;
        if (got == kept && got != want) observed.seen.insert(name);
    };
    // A path list is the document's or the loaded one; the check also takes a part of the
    // document's list, as a reader that dropped only the path memory ran out for would store.
    const auto check_paths = [&observed](const char* name, const std::vector<std::u16string>& got,
                                         const std::vector<std::u16string>& want,
                                         const std::vector<std::u16string>& kept) {
        const bool part_of_document =
            std::includes(want.begin(), want.end(), got.begin(), got.end());
        EXPECT_TRUE(part_of_document || got == kept) << name;
        if (got == kept && got != want) observed.seen.insert(name);
    };
    check_list("custom_extensions", stored.custom_extensions, document.custom_extensions,
               loaded.custom_extensions);
    check_paths("files", stored.files, document.files, loaded.files);
    check_paths("folders", stored.folders, document.folders, loaded.folders);
    check_list("trusted_sources", stored.trusted_sources, document.trusted_sources,
               loaded.trusted_sources);
}

// A fresh host library whose records load `settings` (the flag-0 fill; defaults stay zero).
void host_loads(const settings_value& settings) {
    korvel_double::reset();
    korvel_double::current().fill = [settings](cloudscan_settings& record, uint8_t flag) {
        if (flag == 0) hardening::fill_record(settings, record);
    };
}

std::size_t records_obtained() {
    return korvel_double::count("get(0)") + korvel_double::count("get(1)");
}

class AllocationFaults : public ::testing::TestWithParam<allocator> {
protected:
    void SetUp() override {
        korvel_double::set_call_hooks(faults::enter_host, faults::leave_host);
        host_loads(hardening::loaded_settings());
    }
    void TearDown() override { faults::disarm(); }

    hardening::scratch_directory scratch_;
};

TEST_P(AllocationFaults, EveryFailingAllocationOfAnImportIsSurvived) {
    const auto file = scratch_.write("import.xml", hardening::full_section_document);
    const std::u16string path = hardening::wide_path(file);
    const settings_value loaded = hardening::loaded_settings();

    ASSERT_EQ(ImportFromXml(path.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(korvel_double::current().stored.size(), 1u);
    const settings_value document = hardening::from_stored(korvel_double::current().stored[0]);

    fallbacks observed;
    std::size_t failed_runs = 0;
    std::size_t n = 1;
    for (; n < sweep_limit; ++n) {
        SCOPED_TRACE(std::string(name_of(GetParam())) + " allocation " + std::to_string(n));
        host_loads(loaded);
        faults::arm(GetParam(), n);
        const int32_t status = ImportFromXml(path.c_str(), nullptr, nullptr);
        faults::disarm();
        if (!faults::fired()) break;

        const auto& host = korvel_double::current();
        EXPECT_EQ(records_obtained(), korvel_double::count("free"))
            << "every record obtained is released";
        EXPECT_EQ(korvel_double::count("log_initialize"), korvel_double::count("log_deinitialize"));
        EXPECT_EQ(hardening::read_file(file), hardening::full_section_document);
        if (status == 0) {
            EXPECT_TRUE(host.log_lines.empty()) << "a success logs nothing";
            ASSERT_LE(host.stored.size(), 1u);
            if (host.stored.size() == 1) {
                expect_document_or_loaded(hardening::from_stored(host.stored[0]), document, loaded,
                                          observed);
            }
        } else {
            ++failed_runs;
            EXPECT_TRUE(host.stored.empty());
            for (const auto& line : host.log_lines)
                EXPECT_EQ(line, u"Failed to parse config file (" + path + u")\n");
        }
        if (HasFailure()) break;
    }
    EXPECT_LT(n, sweep_limit);
    EXPECT_GT(n, 1u) << "the import allocates";
    if (GetParam() == allocator::crt_heap) {
        // The documented fallbacks of the heap's failure paths were reached: split_comma_list's
        // no_copy and no_block, multi_string_from_set's null, and the trusted-source arrays.
        for (const char* list : {"custom_extensions", "files", "folders", "trusted_sources"})
            EXPECT_EQ(observed.seen.count(list), 1u)
                << list << " kept its loaded list at some failure";
    }
    RecordProperty("sweep_length", static_cast<int>(n - 1));
    RecordProperty("failed_runs", static_cast<int>(failed_runs));
}

TEST_P(AllocationFaults, EveryFailingAllocationOfAnExportIsSurvived) {
    const auto file = scratch_.write("export.xml", hardening::export_target_document);
    const std::u16string path = hardening::wide_path(file);

    ASSERT_EQ(ExportToXml(path.c_str(), nullptr, nullptr), 0);
    const std::string complete = hardening::read_file(file);

    std::size_t saved_without_an_element = 0;
    std::size_t n = 1;
    for (; n < sweep_limit; ++n) {
        SCOPED_TRACE(std::string(name_of(GetParam())) + " allocation " + std::to_string(n));
        scratch_.write("export.xml", hardening::export_target_document);
        host_loads(hardening::loaded_settings());
        faults::arm(GetParam(), n);
        const int32_t status = ExportToXml(path.c_str(), nullptr, nullptr);
        faults::disarm();
        if (!faults::fired()) break;

        const auto& host = korvel_double::current();
        EXPECT_EQ(records_obtained() / 2, korvel_double::count("free"))
            << "both fills of a record are released together";
        EXPECT_EQ(korvel_double::count("log_initialize"), korvel_double::count("log_deinitialize"));
        const std::string saved = hardening::read_file(file);
        if (status == -1) {
            EXPECT_EQ(saved, hardening::export_target_document)
                << "a failed export leaves the file";
            for (const auto& line : host.log_lines)
                EXPECT_TRUE(line == u"Cannot load file\n" ||
                            line == u"Failed to create config file (" + path + u")\n");
        } else {
            // An element whose text could not be converted is left out; the rest is saved whole.
            EXPECT_TRUE(host.log_lines.empty());
            TiXmlDocument reloaded;
            reloaded.Parse(saved.c_str());
            ASSERT_FALSE(reloaded.Error());
            const TiXmlNode* last = reloaded.RootElement()->LastChild();
            ASSERT_NE(last, nullptr);
            EXPECT_STREQ(last->Value(), "cloudscan");
            EXPECT_LE(saved.size(), complete.size());
            if (saved != complete) ++saved_without_an_element;
        }
        if (HasFailure()) break;
    }
    EXPECT_LT(n, sweep_limit);
    EXPECT_GT(n, 1u) << "the export allocates";
    // wide_to_utf8's null: the element whose text could not be converted is left out, the export
    // goes on and saves.
    if (GetParam() == allocator::crt_heap) {
        EXPECT_GT(saved_without_an_element, 0u);
    }
    RecordProperty("sweep_length", static_cast<int>(n - 1));
}

INSTANTIATE_TEST_SUITE_P(BothAllocators, AllocationFaults,
                         ::testing::Values(allocator::crt_heap, allocator::operator_new,
                                           allocator::operator_new_everywhere),
                         [](const auto& info) {
                             switch (info.param) {
                             case allocator::crt_heap:
                                 return std::string("RuntimeHeap");
                             case allocator::operator_new:
                                 return std::string("OperatorNew");
                             default:
                                 return std::string("OperatorNewInTinyXmlToo");
                             }
                         });

// The text helpers' own answers when the heap gives nothing.
TEST(AllocationFaultFallbacks, WideToUtf8GivesNullWhenTheHeapFails) {
    for (std::size_t n : {1u}) {
        faults::arm(allocator::crt_heap, n);
        const utf8_text converted = wide_to_utf8(u"C:\\Data");
        faults::disarm();
        EXPECT_TRUE(faults::fired());
        EXPECT_EQ(converted, nullptr);
    }
}

}  // namespace

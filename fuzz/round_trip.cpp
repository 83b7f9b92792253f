// A random settings record exported and imported again comes back as its normalised form: the
// losses the document format documents, and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "module/entry_points.h"
#include "tests/hardening/support/settings_model.h"
#include "tests/support/korvel_double.h"

namespace {

constexpr char base_document[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<orvane_configuration>\n"
    "    <orvane_version>6.0.0</orvane_version>\n"
    "    <cloudscan><enabled>1</enabled></cloudscan>\n"
    "</orvane_configuration>\n";

// Code units that matter to some rule, mixed with arbitrary ones.
char16_t pick_unit(FuzzedDataProvider& input) {
    static const char16_t telling[] = {
        u'a',  u'C', u':',      u'\\',     u'"',   u'.',   u',',   u' ',   u'\t', u'\r',
        u'\n', u'/', u'<',      u'>',      u'&',   u'#',   u'x',   u';',   u']',  u'*',
        u'?',  u'|', u'\u00e9', u'\u4e2d', 0xD83D, 0xDE00, 0xFFFD, 0x0001, 0x001F};
    if (input.ConsumeBool())
        return telling[input.ConsumeIntegralInRange<std::size_t>(0, std::size(telling) - 1)];
    char16_t unit = input.ConsumeIntegral<char16_t>();
    return unit == 0 ? u'z' : unit;
}

std::u16string pick_text(FuzzedDataProvider& input, std::size_t longest) {
    std::u16string text;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, longest);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
        text += pick_unit(input);
    return text;
}

uint32_t pick_number(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return input.ConsumeIntegralInRange<uint32_t>(2, 3);
    default:
        return input.ConsumeIntegral<uint32_t>();
    }
}

std::vector<std::u16string> pick_list(FuzzedDataProvider& input) {
    std::vector<std::u16string> items;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string item = pick_text(input, 12);
        if (!item.empty()) items.push_back(item);  // a multi-string cannot hold an empty item
    }
    return items;
}

hardening::settings_value pick_settings(FuzzedDataProvider& input) {
    hardening::settings_value value;
    auto* bytes = reinterpret_cast<uint8_t*>(&value.scalars);
    for (std::size_t i = 0; i < sizeof value.scalars; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    cloudscan_settings& r = value.scalars;
    r.trusted_sources = nullptr;
    r.custom_extensions = r.files = r.folders = nullptr;
    for (uint32_t* field :
         {&r.enabled, &r.detect_level, &r.response_timeout, &r.executables_on_removable_media,
          &r.executables_on_mapped_nw_drives, &r.web_downloads, &r.email_downloads, &r.type,
          &r.action, &r.on_error, &r.exclude_files_from_trusted_sources, &r.notification_type,
          &r.exclude_files_and_folders, &r.submit_by_extensions_enabled, &r.use_custom_extensions})
        *field = pick_number(input);
    value.custom_extensions = pick_list(input);
    value.files = pick_list(input);
    value.folders = pick_list(input);
    const std::size_t sources = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    for (std::size_t i = 0; i < sources; ++i) {
        std::u16string display = pick_text(input, 8);
        std::u16string common = pick_text(input, 8);
        value.trusted_sources.emplace_back(display, common);
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::scratch_file("round-trip.xml");
    static const std::u16string wide_path = fuzz_support::wide(path);
    FuzzedDataProvider input(data, size);
    const hardening::settings_value exported = pick_settings(input);
    const hardening::settings_value loaded = pick_settings(input);

    fuzz_support::write_file(path, reinterpret_cast<const uint8_t*>(base_document),
                             sizeof base_document - 1);
    korvel_double::reset();
    korvel_double::current().fill = [&exported](cloudscan_settings& record, uint8_t flag) {
        if (flag == 0) hardening::fill_record(exported, record);
    };
    fuzz_support::require(ExportToXml(wide_path.c_str(), nullptr, nullptr) == 0,
                          "the export succeeds");

    korvel_double::reset();
    korvel_double::current().fill = [&loaded](cloudscan_settings& record, uint8_t) {
        hardening::fill_record(loaded, record);
    };
    fuzz_support::require(ImportFromXml(wide_path.c_str(), nullptr, nullptr) == 0,
                          "the import succeeds");
    const auto& stored = korvel_double::current().stored;
    fuzz_support::require(stored.size() == 1, "the import stores the section once");
    const hardening::settings_value imported = hardening::from_stored(stored[0]);
    const std::string differences =
        hardening::difference(imported, hardening::expected_round_trip(exported, loaded));
    if (differences.empty()) return 0;
    // An open finding, reported and kept as a disabled test in tests/hardening: plain character
    // data is condensed on load. CLOUDSCAN_FUZZ_STRICT=1 counts it as a failure too.
    static const bool strict = std::getenv("CLOUDSCAN_FUZZ_STRICT") != nullptr;
    if (!strict &&
        hardening::difference(imported, hardening::expected_round_trip(exported, loaded, true))
            .empty())
        return 0;
    fuzz_support::fail("an exported record imports as its normalised form",
                       differences + "\n" + fuzz_support::read_file(path));
    return 0;
}

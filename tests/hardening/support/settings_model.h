// Settings in owned form, for the round-trip property: what a record holds, how the host library
// would hand it over, and what an import of its export must give back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "settings/record.h"
#include "tests/support/korvel_double.h"

namespace hardening {

struct settings_value {
    cloudscan_settings scalars{};  // every field and reserved byte; the four pointers stay null
    std::vector<std::u16string> custom_extensions;
    std::vector<std::u16string> files;
    std::vector<std::u16string> folders;
    std::vector<std::pair<std::u16string, std::u16string>> trusted_sources;  // display, common
};

// Fills a zero-filled record as the host library does, every list in a block of its own on the
// runtime heap. Names longer than 260 code units are cut to fit their fields.
void fill_record(const settings_value& value, cloudscan_settings& record);

// The settings as the double captured them at cfg_set_cloudscan_settings_to_key.
settings_value from_stored(const korvel_double::stored_settings& stored);

// The stored form of one exclusion path candidate, or nothing when the import drops it.
bool accepted_form(const std::u16string& candidate, std::u16string& stored);

// What an import of the section exported from `exported` stores when the host library loaded
// `loaded`: the exported settings with exactly the documented losses. Word fields come back as
// their two or three values, flags other than 0 and 1 and the never-exported notification type
// keep the loaded value, the record's own enabled field and its reserved bytes stay as loaded,
// extensions are split again at every comma, trusted sources without both names are dropped,
// and paths come back normalised, without duplicates, in ascending order, a folder with the "\"
// it was stored with or without.
// The document's text is UTF-8, so a lone surrogate comes back as U+FFFD.
// With `plain_text_condensed`, also the loss of an open finding: values written as escaped
// character data (paths, names and the extension list holding "]]>" or a CR) come back as
// TinyXML's loader condenses them (see as_plain_text_loads in the source).
settings_value expected_round_trip(const settings_value& exported, const settings_value& loaded,
                                   bool plain_text_condensed = false);

// Empty when equal, otherwise a description of the first differences.
std::string difference(const settings_value& actual, const settings_value& expected);

}  // namespace hardening

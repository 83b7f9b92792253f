// What the command prints about the settings: `show` as text or JSON, and the report of what an
// import changed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "host/cli/settings_snapshot.h"

namespace section {
struct element;
}

namespace cli {

// A number as the command shows it: "2 (quarantine)", or the number alone where it has no word;
// the word is the element's for that value.
std::string number_with_word(uint32_t number, std::string_view word);
std::string number_with_word(const section::element& description, uint32_t number);

// An item of a list as the command shows it, quoted, put after `out`; `scratch` holds its UTF-8
// on the way. A trusted source so: its display name, ", common name ", its common name.
void append_item_text(std::string& out, std::u16string_view item, std::string& scratch);
void append_source_text(std::string& out, std::u16string_view display_name,
                        std::u16string_view common_name, std::string& scratch);

// One line a setting; a list or the trusted sources follow their line in full, one item a line.
void print_settings(std::ostream& out, const settings_snapshot& settings);

// One JSON object; groups of the section are nested objects, lists are arrays, and a coded value
// has a sibling NAME_word with its word (null for a number without one).
void print_settings_json(std::ostream& out, const settings_snapshot& settings);

enum class import_mode { applied, dry_run };

// Every setting whose value differs, with its old and new value (a list with the items it lost
// and gained, and the new order of the others when that changed), or that nothing changed. A dry
// run names `registry_file`, the administrator's file that it leaves as it was, or where that is
// empty (the system's registry) the settings key. Returns the number of settings that differ.
std::size_t print_import_report(std::ostream& out, const settings_snapshot& before,
                                const settings_snapshot& after, import_mode mode,
                                const std::string& registry_file);

}  // namespace cli

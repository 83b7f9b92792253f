// Turns the "cloudscan" section of an imported document into a settings record: the current
// settings with what the section supplies merged over them, element by element as the section's
// description (settings/section.h) says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/heap.h"
#include "settings/record.h"

class TiXmlElement;
class reading_observer;

namespace section {
struct element;
}

// Fills the record with the current settings from the host library and applies the section.
// Has no failure: text that cannot be used, or that memory runs out for, leaves its field as
// loaded. The caller releases the record with cfg_free_cloudscan_settings. An observer, when
// given, is told every decision as it is made; the module's own import gives none. `text_bytes`,
// when known, is the length of the document text the section was parsed from: the path lists are
// then laid out as their blocks while they are read (accepted_paths::reserve_room).
void read_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record,
                            reading_observer* observer = nullptr, std::size_t text_bytes = 0);

// The same reading over a record that already holds the settings to start from (korvel's, taken
// earlier): the check reads over those an import started from after the import has stored its own.
void merge_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record,
                             reading_observer* observer = nullptr, std::size_t text_bytes = 0);

// The value the section's "enabled" element gives the registry's own switch: "1" gives 1, any
// other text (or none) 0. Nothing when the section has no such element or memory ran out reading
// its text; then the switch is left as it is. Tells the observer value_read (before: 0).
std::optional<uint32_t> read_enabled_switch(const TiXmlElement& section,
                                            reading_observer* observer = nullptr);

// What a flag, number or word element's text (null: the element has none) does to its field:
// the new value, or nothing when the field keeps the value it has.
std::optional<uint32_t> value_from_text(const section::element& description,
                                        const std::u16string* text);

// Sets text to the element's text: only an element whose one child node is text (CDATA
// included) has one. True when it had text (which may itself be empty); false, text empty,
// otherwise and for a null element. Throws std::bad_alloc when the text cannot be converted.
bool read_element_text(const TiXmlElement* element, std::u16string& text);

// Stores a new block in a pointer field of the record, releasing the one it replaces; a null
// block changes nothing, so the field keeps what it had.
template <typename T>
void replace_owned_block(T*& field, platform::heap_block<T> block) {
    if (block == nullptr) return;
    platform::crt_free(field);
    field = block.release();
}

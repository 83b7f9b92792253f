// Turns the "cloudscan" section of an imported document into a settings record: the current
// settings with what the section supplies merged over them, element by element.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/heap.h"
#include "settings/record.h"

class TiXmlElement;

// Fills the record with the current settings from the host library and applies the section.
// Has no failure: text that cannot be used, or that memory runs out for, leaves its field as
// loaded. The caller releases the record with cfg_free_cloudscan_settings.
void read_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record);

// Sets text to the element's text: only an element whose one child node is text (CDATA
// included) has one. True when it had text (which may itself be empty); false, text empty,
// otherwise and for a null element. Throws std::bad_alloc when the text cannot be converted.
bool read_element_text(const TiXmlElement* element, std::u16string& text);

// Sets destination to 0, then, when the element has text, to its value by the number rule.
// False only for a null element.
bool read_element_number(const TiXmlElement* element, uint32_t& destination);

// "1" gives 1 and "0" gives 0; any other text leaves destination unchanged. False, destination
// unchanged, when the element has no text.
bool read_element_flag(const TiXmlElement* element, uint32_t& destination);

// Stores a new block in a pointer field of the record, releasing the one it replaces; a null
// block changes nothing, so the field keeps what it had.
template <typename T>
void replace_owned_block(T*& field, T* block) {
    if (block == nullptr) return;
    platform::crt_free(field);
    field = block;
}

// The set as a multi-string block on the runtime heap, in the set's order; an empty set gives two
// NULs. Null when the block cannot be allocated.
char16_t* multi_string_from_set(const std::set<std::u16string>& strings);

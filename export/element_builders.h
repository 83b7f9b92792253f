// The leaf builders of the section writer: each appends one element holding exactly one text
// node to `parent`, which takes ownership of it.
#pragma once

#include <cstdint>

class TiXmlElement;

// Appends <name>text</name>; nothing when `name` or `text` is null or memory is exhausted. With
// `as_cdata` the text is a CDATA section, unless the value could not survive one (it holds the
// terminator "]]>" or a carriage return, which loading turns into a line feed): such a value is
// written as escaped character data instead. That keeps the file well formed and every character
// of the value, though the parser condenses blanks in character data: blanks at the ends and runs
// of blanks of such a value do not come back.
void add_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                      bool as_cdata);

// The same with the name already in UTF-8: the items of one list share a name that is converted
// once for the whole list.
void add_text_element(TiXmlElement* parent, const char* utf8_name, const char16_t* text, bool as_cdata);

// Appends <name>value</name> with the value in decimal.
void add_number_element(TiXmlElement* parent, const char16_t* name, uint32_t value);

// Appends <response_timeout>text</response_timeout>; the new element, or null when nothing was
// appended.
TiXmlElement* add_response_timeout_element(TiXmlElement* parent, const char16_t* text);

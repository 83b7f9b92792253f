// The leaf builders of the section writer: each appends one element holding exactly one text
// node to `parent`, which takes ownership of it.
#pragma once

#include <cstdint>
#include <string>

#include "export/wide_text.h"

class TiXmlElement;

// Appends <name>text</name>; nothing when `name` or `text` is null or memory is exhausted. With
// `as_cdata` the text is a CDATA section, unless the value could not survive one (it holds the
// terminator "]]>" or a carriage return, which loading turns into a line feed): such a value is
// written as escaped character data instead. That keeps the file well formed and every character
// of the value, though the parser condenses blanks in character data: blanks at the ends and runs
// of blanks of such a value do not come back.
void add_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                      bool as_cdata);

// XML's white space: space, tab, line feed and carriage return.
inline bool is_xml_white_space(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Whether `text`, written as character data, loads again as it is: the parser drops blanks at the
// ends of character data, makes a run of blanks one, skips a leading U+FEFF, U+FFFE or U+FFFF and
// keeps no text of white space alone. A text that does not is better written as a CDATA section.
bool survives_character_data(const char16_t* text);

// add_text_element for the many items of one list, which share their element name: the name is
// converted once for all of them (should that find no memory, each item converts it itself), and
// an item's text in ASCII is narrowed straight into one buffer reused from item to item instead
// of into a block of its own; other text still goes through wide_to_utf8.
class list_item_builder {
public:
    explicit list_item_builder(const char16_t* name);
    void add(TiXmlElement* parent, const char16_t* text, bool as_cdata);

private:
    const char16_t* name_;
    utf8_text utf8_name_;
    std::string text_;
};

// Appends <name>value</name> with the value in decimal.
void add_number_element(TiXmlElement* parent, const char16_t* name, uint32_t value);

// Appends <response_timeout>text</response_timeout>; the new element, or null when nothing was
// appended.
TiXmlElement* add_response_timeout_element(TiXmlElement* parent, const char16_t* text);

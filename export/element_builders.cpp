#include "export/element_builders.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "export/wide_text.h"
#include "settings/vocabulary.h"

namespace {

bool survives_cdata(std::string_view text) {
    return text.find("]]>") == std::string_view::npos && text.find('\r') == std::string_view::npos;
}

// Links <name>text</name>, the text a CDATA section when asked for and it survives one.
TiXmlElement* link_text_element(TiXmlElement* parent, const char* utf8_name,
                                const std::string& utf8_text_value, bool as_cdata) {
    auto element = std::make_unique<TiXmlElement>(utf8_name);
    auto text_node = std::make_unique<TiXmlText>(utf8_text_value);
    text_node->SetCDATA(as_cdata && survives_cdata(utf8_text_value));
    // An empty text keeps its node, so the element is never written as an empty-element tag.
    element->LinkEndChild(text_node.release());
    TiXmlNode* linked = parent->LinkEndChild(element.release());
    return linked != nullptr ? linked->ToElement() : nullptr;
}

TiXmlElement* append_named_text_element(TiXmlElement* parent, const char* utf8_name,
                                        const char16_t* text, bool as_cdata) {
    if (parent == nullptr || utf8_name == nullptr || text == nullptr) return nullptr;
    const utf8_text utf8_value = wide_to_utf8(text);
    if (!utf8_value) return nullptr;
    return link_text_element(parent, utf8_name, std::string(utf8_value.get()), as_cdata);
}

// The UTF-8 form of `text` in `out`, straight across when it is ASCII; false when memory runs out.
bool convert_into(const char16_t* text, std::string& out) {
    out.clear();
    const char16_t* unit = text;
    for (; *unit != u'\0' && *unit < 0x80; ++unit) out.push_back(static_cast<char>(*unit));
    if (*unit == u'\0') return true;
    const utf8_text converted = wide_to_utf8(text);
    if (!converted) return false;
    out.assign(converted.get());
    return true;
}

TiXmlElement* append_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                                  bool as_cdata) {
    if (parent == nullptr || name == nullptr || text == nullptr) return nullptr;
    const utf8_text utf8_name = wide_to_utf8(name);
    if (!utf8_name) return nullptr;
    return append_named_text_element(parent, utf8_name.get(), text, as_cdata);
}

}  // namespace

bool survives_character_data(const char16_t* text) {
    const std::u16string_view value(text);
    if (value.empty()) return true;
    const char16_t first = value.front();
    const bool skipped_first =
        first == u' ' || first == 0xFEFF || first == 0xFFFE || first == 0xFFFF;
    return !skipped_first && value.back() != u' ' &&
           value.find(u"  ") == std::u16string_view::npos &&
           !std::all_of(value.begin(), value.end(), is_xml_white_space);
}

void add_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                      bool as_cdata) {
    append_text_element(parent, name, text, as_cdata);
}

list_item_builder::list_item_builder(const char16_t* name)
    : name_(name), utf8_name_(wide_to_utf8(name)) {}

void list_item_builder::add(TiXmlElement* parent, const char16_t* text, bool as_cdata) {
    if (!utf8_name_) {
        add_text_element(parent, name_, text, as_cdata);
        return;
    }
    if (parent == nullptr || text == nullptr || !convert_into(text, text_)) return;
    link_text_element(parent, utf8_name_.get(), text_, as_cdata);
}

void add_number_element(TiXmlElement* parent, const char16_t* name, uint32_t value) {
    const std::u16string text = decimal_text(value);
    append_text_element(parent, name, text.c_str(), false);
}

TiXmlElement* add_response_timeout_element(TiXmlElement* parent, const char16_t* text) {
    return append_text_element(parent, vocabulary::response_timeout.wide, text, false);
}

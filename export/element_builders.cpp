#include "export/element_builders.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>

#include "export/wide_text.h"
#include "settings/vocabulary.h"

namespace {

bool survives_cdata(const char* text) {
    return std::strstr(text, "]]>") == nullptr && std::strchr(text, '\r') == nullptr;
}

TiXmlElement* append_named_text_element(TiXmlElement* parent, const char* utf8_name, const char16_t* text,
                                        bool as_cdata) {
    if (parent == nullptr || utf8_name == nullptr || text == nullptr) return nullptr;
    auto element = std::make_unique<TiXmlElement>(utf8_name);
    std::unique_ptr<TiXmlText> text_node;
    {
        const utf8_text utf8_value = wide_to_utf8(text);
        if (!utf8_value) return nullptr;
        text_node = std::make_unique<TiXmlText>(utf8_value.get());
        text_node->SetCDATA(as_cdata && survives_cdata(utf8_value.get()));
    }
    // An empty text keeps its node, so the element is never written as an empty-element tag.
    element->LinkEndChild(text_node.release());
    TiXmlNode* linked = parent->LinkEndChild(element.release());
    return linked != nullptr ? linked->ToElement() : nullptr;
}

TiXmlElement* append_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                                  bool as_cdata) {
    if (parent == nullptr || name == nullptr || text == nullptr) return nullptr;
    const utf8_text utf8_name = wide_to_utf8(name);
    if (!utf8_name) return nullptr;
    return append_named_text_element(parent, utf8_name.get(), text, as_cdata);
}

}  // namespace

void add_text_element(TiXmlElement* parent, const char16_t* name, const char16_t* text,
                      bool as_cdata) {
    append_text_element(parent, name, text, as_cdata);
}

void add_text_element(TiXmlElement* parent, const char* utf8_name, const char16_t* text, bool as_cdata) {
    append_named_text_element(parent, utf8_name, text, as_cdata);
}

void add_number_element(TiXmlElement* parent, const char16_t* name, uint32_t value) {
    const std::u16string text = format_wide_string(u"%lu", static_cast<unsigned long>(value));
    append_text_element(parent, name, text.c_str(), false);
}

TiXmlElement* add_response_timeout_element(TiXmlElement* parent, const char16_t* text) {
    return append_text_element(parent, vocabulary::response_timeout.wide, text, false);
}

// The lookup rule of the section: the child X of a node is the first child node named X, whatever
// its kind; when that node is not an element, X counts as absent and later siblings of the same
// name are never tried.
#pragma once

#include <tinyxml.h>

inline const TiXmlElement* child_element(const TiXmlNode* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    const TiXmlNode* node = parent->FirstChild(name);
    return node != nullptr ? node->ToElement() : nullptr;
}

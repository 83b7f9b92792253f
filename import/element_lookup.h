// The lookup rule of the section: the child X of a node is the first child node named X, whatever
// its kind; when that node is not an element, X counts as absent and later siblings of the same
// name are never tried.
#pragma once

#include <tinyxml.h>

#include <initializer_list>

inline const TiXmlElement* child_element(const TiXmlNode* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    const TiXmlNode* node = parent->FirstChild(name);
    return node != nullptr ? node->ToElement() : nullptr;
}

// Follows names level by level from `from`, the first node of each name whatever its kind; the
// last level must be an element.
inline const TiXmlElement* element_at(const TiXmlNode& from,
                                      std::initializer_list<const char*> names) {
    const TiXmlNode* node = &from;
    for (const char* name : names) {
        node = node->FirstChild(name);
        if (node == nullptr) return nullptr;
    }
    return node->ToElement();
}

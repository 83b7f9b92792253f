// What TinyXML actually built, measured the way the document scan measures text: the element
// levels of a loaded tree (counted without recursion, so that it also measures trees too deep for
// the stack), the most attributes on one element and the levels of all nodes added up. The scan
// is checked against it.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "document/document_limits.h"

namespace hardening {

inline document_extent tree_extent(const TiXmlNode& top) {
    document_extent found;
    std::vector<std::pair<const TiXmlNode*, std::size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        found.node_levels += level;
        if (const TiXmlElement* element = node->ToElement()) {
            found.element_depth = std::max(found.element_depth, level);
            std::size_t attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
                ++attributes;
            found.attributes_per_element = std::max(found.attributes_per_element, attributes);
        }
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
             child = child->NextSibling())
            pending.emplace_back(child, level + 1);
    }
    return found;
}

}  // namespace hardening

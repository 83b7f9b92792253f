// The depth TinyXML actually built: the element levels of a loaded tree, counted without
// recursion, so that it also measures trees too deep for the stack. The depth scan is checked
// against it.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace hardening {

inline std::size_t tree_depth(const TiXmlNode& top) {
    std::size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, std::size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            if (child->ToElement() != nullptr) pending.emplace_back(child, level + 1);
    }
    return deepest;
}

}  // namespace hardening

#include "host/cli/node_place.h"

#include <tinyxml.h>

#include <cstring>
#include <utility>

namespace cli {
namespace {

// The element's place among its parent's element children of the same name, 1-based, and
// whether it has such siblings at all.
std::pair<int, bool> place_among_namesakes(const TiXmlElement& element) {
    const TiXmlNode* parent = element.Parent();
    if (parent == nullptr) return {1, false};
    int place = 0;
    int count = 0;
    for (const TiXmlElement* sibling = parent->FirstChildElement(element.Value()); sibling != nullptr;
         sibling = sibling->NextSiblingElement(element.Value())) {
        ++count;
        if (sibling == &element) place = count;
    }
    return {place, count > 1};
}

}  // namespace

std::string node_path(const TiXmlNode& node) {
    const TiXmlNode* at = &node;
    while (at != nullptr && at->ToElement() == nullptr) at = at->Parent();
    std::string path;
    for (; at != nullptr && at->ToElement() != nullptr; at = at->Parent()) {
        std::string step = at->Value();
        const auto [place, repeated] = place_among_namesakes(*at->ToElement());
        if (repeated) step += "[" + std::to_string(place) + "]";
        path = path.empty() ? step : step + "/" + path;
    }
    return path;
}

finding finding_at(const TiXmlNode& node, severity level, std::string rule, std::string message) {
    finding f;
    f.line = node.Row();
    f.column = node.Column();
    f.level = level;
    f.rule = std::move(rule);
    f.element_path = node_path(node);
    f.message = std::move(message);
    return f;
}

std::string missing_text_reason(const TiXmlElement& element) {
    const TiXmlNode* first = element.FirstChild();
    if (first == nullptr) return "it is empty";
    int nodes = 0;
    for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling()) ++nodes;
    if (nodes > 1) return "it holds " + std::to_string(nodes) + " nodes, not one text";
    if (first->ToElement() != nullptr) return "it holds an element, not text";
    if (first->ToComment() != nullptr) return "it holds only a comment";
    return "it holds no text";
}

}  // namespace cli

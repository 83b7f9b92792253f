#include "host/cli/node_place.h"

#include <tinyxml.h>

#include <string>
#include <utility>

namespace cli {

// What is known of one parent's element children: its own path, how many of each name it has,
// and how far the last look went, with the count of each name up to there.
struct element_namer::parent_state {
    bool counted = false;
    std::unordered_map<std::string_view, int> totals;
    const TiXmlElement* at = nullptr;
    std::unordered_map<std::string_view, int> seen;
    bool has_path = false;
    std::string path;  // for an element parent
};

element_namer::element_namer() = default;
element_namer::~element_namer() = default;

element_namer::parent_state& element_namer::state_of(const TiXmlNode& parent) {
    parent_state& state = parents_[&parent];
    if (!state.counted) {
        state.counted = true;
        for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ++state.totals[child->Value()];
    }
    return state;
}

std::pair<int, int> element_namer::place_among_namesakes(const TiXmlElement& element) {
    const TiXmlNode* parent = element.Parent();
    if (parent == nullptr) return {1, 1};
    parent_state& state = state_of(*parent);
    const std::string_view name = element.Value();
    const int total = state.totals[name];
    if (total <= 1) return {1, total};
    // Onwards from the last look; from the first child when the element lies before it.
    const auto walk_from = [&](const TiXmlElement* from) -> bool {
        for (const TiXmlElement* child = from; child != nullptr;
             child = child->NextSiblingElement()) {
            ++state.seen[child->Value()];
            state.at = child;
            if (child == &element) return true;
        }
        return false;
    };
    if (state.at != &element) {
        if (state.at == nullptr || !walk_from(state.at->NextSiblingElement())) {
            state.seen.clear();
            state.at = nullptr;
            walk_from(parent->FirstChildElement());
        }
    }
    return {state.seen[name], total};
}

void element_namer::start_with_parent(const TiXmlElement& element, std::string& path) {
    const TiXmlNode* parent = element.Parent();
    if (parent == nullptr || parent->ToElement() == nullptr) return;
    parent_state& state = state_of(*parent);
    if (!state.has_path) {
        state.path = element_path(*parent->ToElement());
        state.has_path = true;
    }
    path += state.path;
    path += '/';
}

std::string element_namer::element_path(const TiXmlElement& element) {
    const auto [index, total] = place_among_namesakes(element);
    std::string path;
    start_with_parent(element, path);
    path += element.Value();
    if (total > 1) path += "[" + std::to_string(index) + "]";
    return path;
}

element_namer::element_place element_namer::place_of(const TiXmlNode& node) {
    const TiXmlNode* at = &node;
    while (at != nullptr && at->ToElement() == nullptr) at = at->Parent();
    path_.clear();
    if (at == nullptr) return {path_, 0};
    const TiXmlElement& element = *at->ToElement();
    const auto [index, total] = place_among_namesakes(element);
    start_with_parent(element, path_);
    path_ += element.Value();
    return {path_, total > 1 ? index : 0};
}

std::string_view element_namer::path_of(const TiXmlNode& node) {
    const element_place place = place_of(node);
    if (place.index > 0) path_ += "[" + std::to_string(place.index) + "]";
    return path_;
}

finding finding_at(const TiXmlNode& node, severity level, const char* rule, std::string message) {
    finding f;
    f.line = node.Row();
    f.column = node.Column();
    f.level = level;
    f.rule = rule;
    f.node = &node;
    f.message = std::move(message);
    return f;
}

std::string place_of(const TiXmlNode& node) {
    return "line " + std::to_string(node.Row()) + " column " + std::to_string(node.Column());
}

void name_elements(finding_list& findings) {
    element_namer namer;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const TiXmlNode* node = findings[i].node;
        const element_namer::element_place place =
            node != nullptr ? namer.place_of(*node) : element_namer::element_place{{}, 0};
        findings.name(place.named, place.index);
    }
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

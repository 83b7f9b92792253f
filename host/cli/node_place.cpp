#include "host/cli/node_place.h"

#include <tinyxml.h>

#include <charconv>
#include <string>
#include <utility>

namespace cli {

void append_index(std::string& path, int index) {
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, index);
    path += '[';
    path.append(digits, end.ptr);
    path += ']';
}

// One name among a parent's element children: how many there are, and the last of them a look
// reached, with its place among them.
struct element_namer::namesakes {
    int total = 0;
    const TiXmlElement* at = nullptr;
    int index = 0;
};

// What is known of one parent's element children: each name's namesakes, counted once, the name
// looked up last (children of one name mostly come together), and the parent's own path.
struct element_namer::parent_state {
    std::unordered_map<std::string_view, namesakes> names;
    std::string_view last_name;
    namesakes* last = nullptr;
    bool has_path = false;
    std::string path;  // for an element parent

    namesakes& of(std::string_view name) {
        if (last == nullptr || name != last_name) {
            last = &names[name];
            last_name = name;
        }
        return *last;
    }
};

element_namer::element_namer() = default;
element_namer::~element_namer() = default;

element_namer::parent_state& element_namer::state_of(const TiXmlNode& parent) {
    if (&parent == last_parent_) return *last_state_;
    const auto [at, added] = parents_.try_emplace(&parent);
    parent_state& state = at->second;
    if (added) {
        for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ++state.of(child->Value()).total;
    }
    last_parent_ = &parent;
    last_state_ = &state;
    return state;
}

std::pair<int, int> element_namer::place_among_namesakes(const TiXmlElement& element) {
    const TiXmlNode* parent = element.Parent();
    if (parent == nullptr) return {1, 1};
    const char* const name = element.Value();
    namesakes& n = state_of(*parent).of(name);
    if (n.total <= 1) return {1, n.total};
    if (n.at != &element) {
        // Onwards from the last look; from the first namesake when the element lies before it.
        int index = n.index + 1;
        const TiXmlElement* child = n.at != nullptr ? n.at->NextSiblingElement(name) : nullptr;
        for (; child != nullptr && child != &element; child = child->NextSiblingElement(name))
            ++index;
        if (child == nullptr) {
            index = 1;
            for (child = parent->FirstChildElement(name); child != &element;
                 child = child->NextSiblingElement(name))
                ++index;
        }
        n.at = &element;
        n.index = index;
    }
    return {n.index, n.total};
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
    if (total > 1) append_index(path, index);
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
    if (place.index > 0) append_index(path_, place.index);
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

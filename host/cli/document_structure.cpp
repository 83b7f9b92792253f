#include "host/cli/document_structure.h"

#include <tinyxml.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/cli/nearest_name.h"
#include "host/cli/node_place.h"
#include "import/element_lookup.h"
#include "settings/section.h"
#include "settings/vocabulary.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

// What a level of the section holds, and so how its children are judged.
enum class level_kind {
    section,       // the section: its own elements and the groups
    group,         // "when", "remediation", "submit_by_extensions", "exceptions"
    entries,       // "trusted_sources": every child an entry, whatever its name
    entry,         // one trusted source: "display_name", "signing_cert"
    signing_cert,  // "common_name"
    items,         // "folders", "files": repeated items of one name
    value,         // an element whose text is its value: nothing below it is read
};

struct level {
    level_kind kind;
    const char* name;       // the group's name, for group and items levels
    const char* item_name;  // items: the item's name
};

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// An element's name as the messages print it: bare, and escaped, since the document chose it.
std::string name_of(const TiXmlNode& node) {
    return safe_text::quoted_text(node.Value(), safe_text::quoting::bare);
}

// The names the import reads at a level, in the section's order.
std::vector<const char*> known_names(const level& at) {
    std::vector<const char*> names;
    const auto add = [&names](const char* name) {
        for (const char* known : names)
            if (same(known, name)) return;
        names.push_back(name);
    };
    switch (at.kind) {
    case level_kind::section:
        for (const section::element& e : section::elements)
            add(e.group != nullptr ? e.group->utf8 : e.name->utf8);
        break;
    case level_kind::group:
        for (const section::element& e : section::elements)
            if (e.group != nullptr && same(e.group->utf8, at.name)) add(e.name->utf8);
        break;
    case level_kind::entry:
        add(vocabulary::display_name.utf8);
        add(vocabulary::signing_cert.utf8);
        break;
    case level_kind::signing_cert:
        add(vocabulary::common_name.utf8);
        break;
    case level_kind::items:
        add(at.item_name);
        break;
    case level_kind::entries:
    case level_kind::value:
        break;
    }
    return names;
}

// The level of a known child `name` of `at`.
level child_level(const level& at, const char* name) {
    switch (at.kind) {
    case level_kind::section:
        for (const section::element& e : section::elements)
            if (e.group != nullptr && same(e.group->utf8, name))
                return {level_kind::group, e.group->utf8, nullptr};
        return {level_kind::value, name, nullptr};
    case level_kind::group:
        for (const section::element& e : section::elements) {
            if (e.group == nullptr || !same(e.group->utf8, at.name) || !same(e.name->utf8, name))
                continue;
            if (e.what == section::kind::trusted_sources)
                return {level_kind::entries, name, nullptr};
            if (e.what == section::kind::paths) return {level_kind::items, name, e.item->utf8};
        }
        return {level_kind::value, name, nullptr};
    case level_kind::entries:
        return {level_kind::entry, name, nullptr};
    case level_kind::entry:
        if (same(name, vocabulary::signing_cert.utf8))
            return {level_kind::signing_cert, name, nullptr};
        return {level_kind::value, name, nullptr};
    default:
        return {level_kind::value, name, nullptr};
    }
}

// "remediation/action" for "acton": the nearest of the names that stand in a group, with its
// group, for an element put in the wrong place. The paths live as long as the program.
const char* nearest_in_a_group(const char* name) {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const section::element& e : section::elements)
            if (e.group != nullptr) all.push_back(section::path_of(e));
        return all;
    }();
    std::vector<const char*> names;
    for (const section::element& e : section::elements)
        if (e.group != nullptr) names.push_back(e.name->utf8);
    const char* nearest = nearest_name(name, names);
    for (std::size_t i = 0; nearest != nullptr && i < names.size(); ++i)
        if (names[i] == nearest) return paths[i].c_str();
    return nullptr;
}

bool is_known(const std::vector<const char*>& names, const char* name) {
    for (const char* known : names)
        if (same(known, name)) return true;
    return false;
}

class structure_walk {
public:
    explicit structure_walk(finding_list& findings) : findings_(findings) {}

    void walk(const TiXmlElement& element, const level& at) {
        attributes(element);
        if (at.kind == level_kind::value) return;
        const std::vector<const char*> names = known_names(at);
        // The first node of each name, of whatever kind, as the reader's lookup finds it.
        std::unordered_map<std::string_view, const TiXmlNode*> first_named;
        for (const TiXmlNode* child = element.FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            first_named.try_emplace(child->Value(), child);
            if (const TiXmlText* text = child->ToText()) {
                add(*text, severity::warning, "text-in-group",
                    name_of(element) + ": the text " + safe_text::quoted_excerpt(text->Value()) +
                        " is not read; this element holds elements, not a value");
                continue;
            }
            const TiXmlElement* inner = child->ToElement();
            if (inner == nullptr) continue;  // comments and the like mean nothing to the import
            if (at.kind == level_kind::entries) {
                walk(*inner, child_level(at, inner->Value()));
                continue;
            }
            if (!is_known(names, inner->Value())) {
                unknown(*inner, element, names);
                continue;
            }
            const bool repeated = at.kind == level_kind::items;
            const TiXmlNode* first = first_named.at(inner->Value());
            if (!repeated && first != inner) {
                not_first(*inner, *first);
                continue;
            }
            walk(*inner, child_level(at, inner->Value()));
        }
    }

    void add(const TiXmlNode& node, severity level, const char* rule, std::string message) {
        findings_.push_back(finding_at(node, level, rule, std::move(message)));
    }

private:
    void attributes(const TiXmlElement& element) {
        for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            finding f =
                finding_at(element, severity::warning, "attribute",
                           name_of(element) + ": the attribute " +
                               safe_text::quoted_text(attribute->Name(), safe_text::quoting::bare) +
                               "=" + safe_text::quoted_excerpt(attribute->Value()) +
                               " is ignored; the import reads no attributes");
            f.line = attribute->Row();
            f.column = attribute->Column();
            findings_.push_back(std::move(f));
        }
    }

    void unknown(const TiXmlElement& element, const TiXmlElement& parent,
                 const std::vector<const char*>& names) {
        std::string message = name_of(element) + ": not read";
        if (const char* nearest = nearest_name(element.Value(), names))
            message += std::string("; did you mean ") + nearest + "?";
        else if (const char* elsewhere = nearest_in_a_group(element.Value()))
            message += std::string("; did you mean ") + elsewhere + "?";
        else
            message += "; " + name_of(parent) + " has no such element";
        add(element, severity::warning, "unknown-element", message);
    }

    void not_first(const TiXmlElement& element, const TiXmlNode& first) {
        std::string message = name_of(element) + ": not read; ";
        if (first.ToElement() != nullptr)
            message += "only the first " + name_of(element) + ", at " + place_of(first) + ", is";
        else
            message += "the first node of this name, at " + place_of(first) +
                       ", is no element, so none is read";
        add(element, severity::warning, "duplicate-element", message);
    }

    finding_list& findings_;
};

std::string version_words(const std::string& version) {
    return version.empty() ? "the document has no version"
                           : "its version " + safe_text::quoted_excerpt(version);
}

// The root's other "cloudscan" elements, which the import never reads.
void later_sections(const TiXmlElement& root, structure_walk& walk) {
    const TiXmlNode* first = root.FirstChild(vocabulary::section.utf8);
    for (const TiXmlElement* other = root.FirstChildElement(vocabulary::section.utf8);
         other != nullptr; other = other->NextSiblingElement(vocabulary::section.utf8)) {
        if (other == first) continue;
        walk.add(*other, severity::warning, "duplicate-element",
                 std::string(vocabulary::section.utf8) + ": not read; only the first, at " +
                     place_of(*first) + ", is");
    }
}

void no_section(const TiXmlElement& root, structure_walk& walk) {
    std::string message = "no cloudscan section under the root, so the import changes nothing";
    for (const TiXmlElement* child = root.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (same(child->Value(), vocabulary::section.utf8)) continue;
        if (nearest_name(child->Value(), {vocabulary::section.utf8}) != nullptr) {
            message += "; did you mean " + name_of(*child) + " at " + place_of(*child) +
                       "? Names are compared exactly";
            break;
        }
    }
    walk.add(root, severity::warning, "no-section", message);
}

}  // namespace

void find_structure_findings(const TiXmlDocument& document, const section_location& location,
                             const std::string& version, finding_list& findings) {
    structure_walk walk(findings);
    const TiXmlElement* first_root = document.RootElement();
    if (first_root == nullptr) {
        finding f;
        // The import returns 0 and changes nothing, as for a document without a section.
        f.level = severity::warning;
        f.rule = "no-root";
        f.message = "the document has no root element, so the import reads nothing from it";
        findings.push_back(std::move(f));
        return;
    }
    const TiXmlElement* root = element_at(document, {vocabulary::root.utf8});
    if (root == nullptr) {
        std::string message =
            "the root element is " + safe_text::quoted_excerpt(first_root->Value()) + ", not " +
            vocabulary::root.utf8 + ", so the import reads nothing from this document";
        walk.add(*first_root, severity::warning, "foreign-root", message);
        return;
    }
    const TiXmlElement* legacy =
        element_at(*root, {vocabulary::legacy_antivirus.utf8,
                           vocabulary::legacy_real_time_protection.utf8, vocabulary::section.utf8});
    if (legacy != nullptr && legacy != location.section) {
        walk.add(
            *legacy, severity::warning, "legacy-section-ignored",
            std::string("cloudscan: not read; ") +
                (location.section != nullptr
                     ? "the section under the root is"
                     : "below antivirus/real_time_protection only documents older than 5.5.0 keep "
                       "their section, and " +
                           version_words(version) + " does not sort before it"));
    }
    if (location.section == nullptr) {
        if (legacy == nullptr) no_section(*root, walk);
        return;
    }
    if (location.at_legacy_place) {
        walk.add(*location.section, severity::note, "legacy-place",
                 "cloudscan: read from below antivirus/real_time_protection, since " +
                     (version.empty() ? std::string("the document has no version")
                                      : "its version " + safe_text::quoted_excerpt(version) +
                                            " sorts before 5.5.0 as text"));
    } else {
        later_sections(*root, walk);
    }
    walk.walk(*location.section, {level_kind::section, vocabulary::section.utf8, nullptr});
}

}  // namespace cli

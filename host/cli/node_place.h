// Where a node of the checked document stands: its line and column as TinyXML recorded them,
// and its path of element names from the root.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "host/cli/finding.h"
#include "text/quoted_text.h"

class TiXmlNode;
class TiXmlElement;

namespace cli {

// A finding at `node`: its line and column, and the node, whose path name_elements gives it.
finding finding_at(const TiXmlNode& node, severity level, const char* rule, std::string message);

// "line 12 column 5", for a message that points at another node.
std::string place_of(const TiXmlNode& node);

// The element path of a node: "orvane_configuration/cloudscan/exceptions/folders/folder[2]", an
// element among several of its name with its place among them; a node that is no element has its
// parent's path. Asked in the order of the document, as the findings are printed, each parent's
// children are counted once and walked once, however many of them have findings.
class element_namer {
public:
    element_namer();
    ~element_namer();
    element_namer(const element_namer&) = delete;
    element_namer& operator=(const element_namer&) = delete;

    // The path as the parent's path and the element's name (".../folders/folder"), and its place
    // among the parent's children of that name, 0 when it is the only one. Valid until the next
    // call.
    struct element_place {
        std::string_view named;
        int index;
    };
    element_place place_of(const TiXmlNode& node);

    // The whole path. Stays valid until the next call.
    std::string_view path_of(const TiXmlNode& node);

private:
    struct namesakes;
    struct parent_state;
    parent_state& state_of(const TiXmlNode& parent);
    // The parent's path and a "/", or nothing for the root.
    void start_with_parent(const TiXmlElement& element, std::string& path);
    std::string element_path(const TiXmlElement& element);
    std::pair<int, int> place_among_namesakes(const TiXmlElement& element);

    std::unordered_map<const TiXmlNode*, parent_state> parents_;
    // The parent asked for last, which the next ask mostly names again.
    const TiXmlNode* last_parent_ = nullptr;
    parent_state* last_state_ = nullptr;
    std::string path_;
};

// "[2]" after `path`: an element's place among its namesakes.
void append_index(std::string& path, int index);

// Sets each finding's element path from its node, the findings being in the order of the document.
void name_elements(finding_list& findings);

// Why an element has no text by the import's rule (one child node, and that one text):
// "it is empty", "it holds an element", "it holds 2 nodes".
std::string missing_text_reason(const TiXmlElement& element);

}  // namespace cli

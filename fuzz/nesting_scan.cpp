// The document scan against TinyXML on arbitrary text: whenever TinyXML loads the text, the scan
// finds exactly the depth of the tree it built and the most attributes it made on one element, and
// at least the levels of all its nodes (the scan counts white space between markup as text, which
// TinyXML drops). A smaller figure would let a deep document through to the recursive parser, or
// an attribute bomb through to its quadratic check; a larger depth or count would refuse a
// document TinyXML reads.
// It also holds the reload check's quick test by form to its promise: wherever it says a loaded
// document reads back as it is, also with the root's first child taken out as the export takes
// out the old section, the full check of printing and parsing agrees.
#include <tinyxml.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/document_limits.h"
#include "export/reload_check.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/hardening/support/tree_extent.h"

namespace {

// What TinyXML's LoadFile hands its parser: line ends made LF, the text ended at its first NUL.
std::string as_loaded(const uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 0; ++i) {
        if (data[i] == '\r') {
            text += '\n';
            if (i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            text += static_cast<char>(data[i]);
        }
    }
    return text;
}

bool same(const document_extent& a, const document_extent& b) {
    return a.element_depth == b.element_depth &&
           a.attributes_per_element == b.attributes_per_element && a.node_levels == b.node_levels;
}

std::string describe(const document_extent& extent) {
    return "depth " + std::to_string(extent.element_depth) + ", attributes " +
           std::to_string(extent.attributes_per_element) + ", node levels " +
           std::to_string(extent.node_levels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Inputs stay small enough (scripts/fuzz.sh passes -max_len) for TinyXML's recursion.
    constexpr document_extent no_stop{1000000, 1000000, std::numeric_limits<std::size_t>::max()};
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const document_extent scanned = measure_document(raw, no_stop);
    const std::string text = as_loaded(data, size);
    fuzz_support::require(same(measure_document(text, no_stop), scanned),
                          "the scan reads raw and LF-normalised line ends alike");
    // TinyXML reads up to three bytes past the end after a UTF-8 lead byte there: NULs behind the
    // text keep it inside the buffer.
    const std::string padded = text + std::string(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return 0;
    const document_extent built = hardening::tree_extent(document);
    const bool found = scanned.element_depth == built.element_depth &&
                       scanned.attributes_per_element == built.attributes_per_element &&
                       scanned.node_levels >= built.node_levels;
    fuzz_support::require(found,
                          "the scan finds the depth, attributes and node levels TinyXML builds",
                          "scan " + describe(scanned) + "; TinyXML " + describe(built));

    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            TiXmlElement* root = document.RootElement();
            if (root == nullptr || root->FirstChild() == nullptr) break;
            root->RemoveChild(root->FirstChild());
        }
        if (reads_back_by_its_form(document))
            fuzz_support::require(reloads_after_printing(document),
                                  "a document that reads back by its form reloads after printing",
                                  text);
    }
    return 0;
}

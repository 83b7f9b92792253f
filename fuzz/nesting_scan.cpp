// The depth scan against TinyXML on arbitrary text: whenever TinyXML loads the text, the scan
// finds exactly the depth of the tree it built. A smaller depth would let a deep document through
// to the recursive parser; a larger one would refuse a document TinyXML reads.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "settings/nesting_limit.h"
#include "tests/hardening/support/tree_depth.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Inputs stay small enough (scripts/fuzz.sh passes -max_len) for TinyXML's recursion.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::size_t scanned = element_nesting_depth(raw, 1000000);
    const std::string text = as_loaded(data, size);
    fuzz_support::require(element_nesting_depth(text, 1000000) == scanned,
                          "the scan reads raw and LF-normalised line ends alike");
    // TinyXML reads up to three bytes past the end after a UTF-8 lead byte there: NULs behind the
    // text keep it inside the buffer.
    const std::string padded = text + std::string(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return 0;
    const std::size_t built = hardening::tree_depth(document);
    fuzz_support::require(scanned == built, "the scan finds the depth TinyXML builds",
                          "scan " + std::to_string(scanned) + ", TinyXML " + std::to_string(built));
    return 0;
}

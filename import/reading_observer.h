// What the import's reading of a section decides, told as it decides it. The module's own import
// never sets an observer and pays only a test of a null pointer for the possibility; the
// command's check sets one to explain, line by line, what a document's import would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/path_normalisation.h"

class TiXmlElement;
class TiXmlNode;

namespace section {
struct element;
}

class reading_observer {
public:
    // A flag, number or word element (and the section's "enabled"): its text, null when it has
    // none by the rule of read_element_text, and its field before and after the reading.
    virtual void value_read(const TiXmlElement& element, const section::element& description,
                            const std::u16string* text, uint32_t before, uint32_t after) = 0;

    // "custom_extensions": its text (empty when it has none), the block stored (null when the
    // block could not be made and the loaded list stays) and how many empty items were dropped.
    virtual void list_read(const TiXmlElement& element, const section::element& description,
                           std::u16string_view text, const char16_t* stored,
                           std::size_t empty_items) = 0;

    // One item of the folders or files: its text as the document gives it (for a folder, before
    // the "\" is added), the verdict and, when kept, the stored form (which may equal an earlier
    // item's: the stored list then holds it once). A kept form stays in place, unchanged, until
    // the reading of the next list begins.
    virtual void path_read(const TiXmlNode& item, const section::element& description,
                           std::u16string_view text, path_verdict verdict,
                           std::u16string_view stored) = 0;

    // One trusted-source candidate: both names as read and how many code units of each are stored
    // (a cut at 260 units, one earlier rather than split a surrogate pair). Either count 0: the
    // candidate is dropped.
    virtual void source_read(const TiXmlNode& candidate, std::u16string_view display_name,
                             std::u16string_view common_name, std::size_t display_units,
                             std::size_t common_units) = 0;

protected:
    ~reading_observer() = default;
};

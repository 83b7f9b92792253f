#include <cstring>
#include <string>
#include <vector>

#include "export/wide_text.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/text_checks.h"

using fuzz_support::require;

namespace text_checks {
namespace {

bool has_lone_surrogate(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return true;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return true;
    }
    return false;
}

}  // namespace

void check_export_text(const std::u16string& text) {
    const utf8_text utf8 = wide_to_utf8(text.c_str());
    require(utf8 != nullptr, "wide_to_utf8 gives a block");
    if (!has_lone_surrogate(text))
        require(wide_from_utf8(utf8.get()) == text, "well-formed UTF-16 survives UTF-8 both ways");

    // The text split at '|' as the items of a multi-string, joined again with ",".
    std::vector<std::u16string> items;
    std::u16string item, block;
    for (char16_t c : text + u'|') {
        if (c != u'|') {
            item += c;
        } else if (!item.empty()) {
            items.push_back(item);
            block += item;
            block += u'\0';
            item.clear();
        }
    }
    block += u'\0';
    std::u16string joined;
    for (std::size_t i = 0; i < items.size(); ++i) joined += (i > 0 ? u"," : u"") + items[i];
    require(join_multi_string(block.c_str()) == joined,
            "join_multi_string joins the items with commas");
    require(join_multi_string(nullptr).empty(), "a null list joins to nothing");
}

}  // namespace text_checks

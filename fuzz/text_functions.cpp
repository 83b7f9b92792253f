// The normalisation and text functions on arbitrary UTF-16 (and arbitrary bytes for the UTF-8
// side), each against a plain statement of its rule.
#include <cstdint>
#include <string>

#include "fuzz/support/text_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit != u'\0') text += unit;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    text_checks::check_import_text(text, bytes);
    text_checks::check_export_text(text);
    return 0;
}

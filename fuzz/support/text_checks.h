// The text functions' properties, split by the side of the module that owns the function (the
// import's and the export's helpers each come with a header of their own).
#pragma once

#include <string>

namespace text_checks {

// Import side: lower_case_copy, split_comma_list, accept_path, the number rule, the conversion from
// UTF-8.
void check_import_text(const std::u16string& text, const std::string& bytes);

// Export side: wide_to_utf8 (and back through the import's conversion), join_multi_string.
void check_export_text(const std::u16string& text);

// The import's conversion from UTF-8 (append_utf8_as_wide), for the export side's round trip.
std::u16string wide_from_utf8(const std::string& bytes);

}  // namespace text_checks

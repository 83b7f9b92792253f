// Shared helpers of the export tests: scratch directories, files as bytes, running the export on
// a document, and the exported section as one row per element.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/record.h"
#include "tests/support/scratch_directory.h"

class TiXmlElement;

namespace export_test {

using scratch_dir = test_support::scratch_directory;

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);
// The bytes TinyXML's printer writes for a text with LF line ends: its save opens the file in
// text mode, so on Windows every line ends in CR LF.
std::string saved_line_ends(const std::string& text);
// The names of a directory's entries, sorted.
std::vector<std::string> entries(const std::filesystem::path& directory);

// A path as the module receives it.
std::u16string wide_path(const std::filesystem::path& file);

// Rows of the section below `section`, in document order: "path: text" for an element whose only
// child is plain text, "path: [CDATA[text]]" for a CDATA section, "path: (none)" for an element
// without children, "path/" for a group (its children follow), "path: (mixed)" otherwise. An
// attribute anywhere adds a row "path @name".
std::vector<std::string> section_rows(const TiXmlElement& section);

// Exports the settings `fill` produces into a document holding only a root element, and returns
// the rows of the section re-read from the saved file. `saved` receives the file's bytes.
std::vector<std::string> export_rows(const std::function<void(cloudscan_settings&)>& fill,
                                     std::string* saved = nullptr);

}  // namespace export_test

#include "tests/export/export_support.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "export/export_document.h"
#include "platform/codepage.h"
#include "settings/vocabulary.h"
#include "tests/support/korvel_double.h"

// The export tests never run the import; the call frame needs the symbol.
int import_from_config_file(const char16_t*) { return -1; }

namespace export_test {

// Binary mode keeps CR LF pairs visible on Windows. A file that cannot be opened reads as an empty
// string, just like an empty file.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input must have bare LF line ends: "a\nb" becomes "a\r\nb" on Windows, while an existing CR
// LF would gain a second CR.
std::string saved_line_ends(const std::string& text) {
#if defined(_WIN32)
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
#else
    return text;
#endif
}

// The stream is closed when the function returns, so the bytes have left its buffer before an
// export opens the file.
void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets callers compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string wide_path(const std::filesystem::path& file) {
    const std::string bytes = file.string();
    const int size = static_cast<int>(bytes.size());
    const int units =
        platform::multibyte_to_wide(platform::code_page::utf8, bytes.data(), size, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    platform::multibyte_to_wide(platform::code_page::utf8, bytes.data(), size, wide.data(), units);
    return wide;
}

namespace {

void add_rows(const TiXmlElement& element, const std::string& path,
              std::vector<std::string>& rows) {
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
        rows.push_back(path + " @" + a->Name());
    const TiXmlNode* first = element.FirstChild();
    if (first == nullptr) {
        rows.push_back(path + ": (none)");
        return;
    }
    if (first == element.LastChild() && first->ToText() != nullptr) {
        const TiXmlText* text = first->ToText();
        rows.push_back(
            path + ": " +
            (text->CDATA() ? "[CDATA[" + std::string(text->Value()) + "]]" : text->Value()));
        return;
    }
    bool only_elements = true;
    for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling())
        only_elements = only_elements && child->ToElement() != nullptr;
    if (!only_elements) {
        rows.push_back(path + ": (mixed)");
        return;
    }
    rows.push_back(path + "/");
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        add_rows(*child, path + "/" + child->Value(), rows);
}

}  // namespace

// The section itself gets no row, and paths start at its children's names.
std::vector<std::string> section_rows(const TiXmlElement& section) {
    std::vector<std::string> rows;
    for (const TiXmlElement* child = section.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        add_rows(*child, child->Value(), rows);
    return rows;
}

std::vector<std::string> export_rows(const std::function<void(cloudscan_settings&)>& fill,
                                     std::string* saved) {
    const scratch_dir dir;
    const auto file = dir / "config.xml";
    write_bytes(file, "<orvane_configuration/>\n");
    korvel_double::reset();
    korvel_double::current().fill = [&fill](cloudscan_settings& record, uint8_t flag) {
        // The export fetches with flag 1 and then with flag 0; the test's values go only into the
        // record of the second fetch.
        if (flag == 0) fill(record);
    };
    EXPECT_EQ(export_to_config_file(wide_path(file).c_str()), 0);
    // Copied before the file is parsed, so the caller has the bytes even when no section is found.
    if (saved != nullptr) *saved = read_bytes(file);
    TiXmlDocument document(file.string().c_str());
    EXPECT_TRUE(document.LoadFile()) << document.ErrorDesc();
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* section =
        root != nullptr ? root->FirstChildElement(vocabulary::section.utf8) : nullptr;
    if (section == nullptr) {
        ADD_FAILURE() << "no section in the saved file";
        return {};
    }
    return section_rows(*section);
}

}  // namespace export_test

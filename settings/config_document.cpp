// The document is read and written through the platform layer rather than by TinyXML's own file
// calls: the text is checked for nesting depth before the parser sees it, and a save replaces the
// file whole instead of truncating it first. Both keep TinyXML's results exactly: the load treats
// the bytes as TiXmlDocument::LoadFile does, the save writes what TiXmlDocument::SaveFile writes.
#include "settings/config_document.h"

#include <tinyxml.h>

#include <string>

#include "platform/file.h"
#include "settings/nesting_limit.h"

namespace {

// The longest UTF-8 sequence is four bytes: a lead byte at the very end steps at most three past it.
constexpr std::size_t utf8_sequence_padding = 4;

// Line ends become LF (CR LF and a lone CR alike), and the text ends at its first NUL byte, as in
// TiXmlDocument::LoadFile.
std::string normalised_line_ends(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

}  // namespace

bool load_config_document(TiXmlDocument& document) {
    std::string bytes;
    if (!platform::read_whole_file(document.Value(), bytes)) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    document.Clear();
    if (bytes.empty()) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (!nesting_within_limit(bytes)) {
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // Parse recognises a UTF-8 byte order mark and remembers it for the save. In UTF-8 mode the
    // parser steps over a lead byte's whole sequence, so a text that ends inside one would be read
    // past its NUL: the padding keeps every such step inside the buffer.
    std::string text = normalised_line_ends(bytes);
    text.append(utf8_sequence_padding, '\0');
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool save_config_document(const TiXmlDocument& document) {
    return platform::replace_file(document.Value(),
                                  [&document](std::FILE* stream) { return document.SaveFile(stream); });
}

// The document is read and written through the platform layer rather than by TinyXML's own file
// calls: the text is checked against the document limits before the parser sees it, and a save
// replaces the file whole instead of truncating it first. Both keep TinyXML's results exactly: the
// load treats the bytes as TiXmlDocument::LoadFile does, the save writes what
// TiXmlDocument::SaveFile writes.
#include "document/config_document.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "document/parse_text.h"
#include "platform/file.h"

namespace {

// Line ends become LF (CR LF and a lone CR alike), and the text ends at its first NUL byte, as in
// TiXmlDocument::LoadFile. Done in place, a read head ahead of a write head: the text only shrinks.
void normalise_line_ends(std::string& bytes) {
    char* const text = bytes.data();
    const void* nul = std::memchr(text, '\0', bytes.size());
    const std::size_t size = nul != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                 : bytes.size();
    // Up to the first CR nothing moves.
    const void* cr = std::memchr(text, '\r', size);
    std::size_t written =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : size;
    for (std::size_t read = written; read < size; ++read) {
        if (text[read] == '\r') {
            text[written++] = '\n';
            if (read + 1 < size && text[read + 1] == '\n') ++read;
        } else {
            text[written++] = text[read];
        }
    }
    bytes.resize(written);
}

// Whether the parse records TinyXML's row and column of every node.
enum class positions { skipped, recorded };

}  // namespace

static load_result load_document(TiXmlDocument& document, platform::loaded_file* origin,
                                 positions wanted) {
    load_result result;
    std::string bytes;
    result.file = origin != nullptr ? origin->read(document.Value(), bytes)
                                    : platform::read_whole_file(document.Value(), bytes);
    if (!result.file) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr,
                          TIXML_ENCODING_UNKNOWN);
        result.what = load_result::status::unreadable;
        return result;
    }
    document.Clear();
    if (bytes.empty()) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr,
                          TIXML_ENCODING_UNKNOWN);
        result.what = load_result::status::empty;
        return result;
    }
    result.limit = exceeded_document_limit(bytes);
    if (result.limit != document_limit::none) {
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        result.what = load_result::status::over_limit;
        return result;
    }
    // Parse recognises a UTF-8 byte order mark and remembers it for the save. In UTF-8 mode the
    // parser steps over a lead byte's whole sequence, so a text that ends inside one would be read
    // past its NUL: the padding keeps every such step inside the buffer.
    normalise_line_ends(bytes);
    result.text_bytes = bytes.size();
    bytes.append(utf8_sequence_padding, '\0');
    if (wanted == positions::recorded)
        parse_with_positions(document, bytes.c_str());
    else
        parse_without_positions(document, bytes.c_str());
    if (document.Error()) {
        // A text TinyXML finds empty (white space only) is its own error, as a file of no bytes.
        result.what = document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY
                          ? load_result::status::empty
                          : load_result::status::not_well_formed;
        result.row = document.ErrorRow();
        result.column = document.ErrorCol();
        result.description = document.ErrorDesc();
    }
    return result;
}

bool save_config_document(const TiXmlDocument& document, platform::loaded_file& origin) {
    return origin.replace([&document](std::FILE* stream) { return document.SaveFile(stream); });
}

load_result load_config_document(TiXmlDocument& document) {
    return load_document(document, nullptr, positions::skipped);
}

load_result load_config_document_with_positions(TiXmlDocument& document) {
    return load_document(document, nullptr, positions::recorded);
}

load_result load_config_document(TiXmlDocument& document, platform::loaded_file& origin) {
    return load_document(document, &origin, positions::skipped);
}

load_result load_config_document_with_positions(TiXmlDocument& document,
                                                platform::loaded_file& origin) {
    return load_document(document, &origin, positions::recorded);
}

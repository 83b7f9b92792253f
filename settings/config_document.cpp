// The document is read and written through the platform layer rather than by TinyXML's own file
// calls: the text is checked against the document limits before the parser sees it, and a save
// replaces the file whole instead of truncating it first. Both keep TinyXML's results exactly: the
// load treats the bytes as TiXmlDocument::LoadFile does, the save writes what
// TiXmlDocument::SaveFile writes.
#include "settings/config_document.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "settings/document_limits.h"

namespace {

// The longest UTF-8 sequence is four bytes: a lead byte at the very end steps at most three past it.
constexpr std::size_t utf8_sequence_padding = 4;

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t byte_order_mark_size = sizeof byte_order_mark - 1;

// Nothing the module does reads the row and column TinyXML records for every node, and keeping
// them costs a third of the parse: a tab size of 0 turns the recording off.
void parse_without_positions(TiXmlDocument& document, const char* text) {
    document.SetTabSize(0);
    document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
}

// Whether the parser reads the text alike with and without a byte order mark in front. The mark
// only chooses UTF-8 from the start, and the parser's UTF-8 mode differs from its other modes only
// at bytes from 128 up (multi-byte characters, the marks it skips as white space) and at character
// references ("&#233;" becomes two bytes in UTF-8, one otherwise).
bool reads_alike_with_and_without_mark(std::string_view text) {
    unsigned char any_bits = 0;
    for (const char c : text) any_bits |= static_cast<unsigned char>(c);
    return (any_bits & 0x80) == 0 && text.find("&#") == std::string_view::npos;
}

// Line ends become LF (CR LF and a lone CR alike), and the text ends at its first NUL byte, as in
// TiXmlDocument::LoadFile. Done in place, a read head ahead of a write head: the text only shrinks.
void normalise_line_ends(std::string& bytes) {
    char* const text = bytes.data();
    const void* nul = std::memchr(text, '\0', bytes.size());
    const std::size_t size = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                            : bytes.size();
    // Up to the first CR nothing moves.
    const void* cr = std::memchr(text, '\r', size);
    std::size_t written = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : size;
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
    if (!within_document_limits(bytes)) {
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // Parse recognises a UTF-8 byte order mark and remembers it for the save. In UTF-8 mode the
    // parser steps over a lead byte's whole sequence, so a text that ends inside one would be read
    // past its NUL: the padding keeps every such step inside the buffer.
    normalise_line_ends(bytes);
    bytes.append(utf8_sequence_padding, '\0');
    parse_without_positions(document, bytes.c_str());
    return !document.Error();
}

bool reloads_after_printing(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string& printed = printer.Str();
    // The save writes a byte order mark when the document was loaded with one, and the mark puts
    // the parser into UTF-8 mode: the printed text must load either way. One buffer holds the
    // text behind a mark; the parse without it starts after the mark.
    std::string text;
    text.reserve(byte_order_mark_size + printed.size() + utf8_sequence_padding);
    text.append(byte_order_mark).append(printed).append(utf8_sequence_padding, '\0');
    const bool one_reading = reads_alike_with_and_without_mark(printed);
    for (const std::size_t start : {byte_order_mark_size, std::size_t{0}}) {
        if (start == 0 && one_reading) break;
        TiXmlDocument reloaded;
        parse_without_positions(reloaded, text.c_str() + start);
        if (reloaded.Error() || reloaded.RootElement() == nullptr) return false;
        // Loading is not enough: it must load as the same document, which then prints the same.
        TiXmlPrinter reprinter;
        reloaded.Accept(&reprinter);
        if (reprinter.Str() != printed) return false;
    }
    return true;
}

bool save_config_document(const TiXmlDocument& document) {
    return platform::replace_file(document.Value(),
                                  [&document](std::FILE* stream) { return document.SaveFile(stream); });
}

// The full check prints the document, parses the print and compares the result with the document.
// Costs kept down, the verdict unchanged:
// - Most documents are decided by their form alone, without printing or parsing (below).
// - One parse stands for both when the print reads alike with and without a mark (below).
// - A reloaded tree that is alike node for node with the document prints alike, since the printer
//   prints nothing but what the comparison compares; only a tree that differs is printed again,
//   and its print compared with the first, as the verdict has always been decided.
#include "export/reload_check.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/parse_text.h"

namespace {

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t byte_order_mark_size = sizeof byte_order_mark - 1;

// Whether the parser reads the bytes alike in UTF-8 mode and in its other modes, character
// references aside. UTF-8 mode differs in two things: a lead byte takes the bytes after it
// whatever they are (alike only when they are continuation bytes, none of which is markup or
// white space), and the marks EF BB BF, EF BF BE and EF BF BF count as white space. Everything
// else the parser reads a byte at a time in every mode (in the C locale, which the module never
// changes, no byte from 128 up is white space by the runtime's test, and every one is a letter to
// the parser).
bool sequences_read_alike(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = bytes[i];
        const std::size_t length = utf8_sequence_length(lead);
        if (length == 1) {
            ++i;
            continue;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        if (lead == 0xEF &&
            ((bytes[i + 1] == 0xBB && bytes[i + 2] == 0xBF) ||
             (bytes[i + 1] == 0xBF && (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF))))
            return false;
        i += length;
    }
    return true;
}

// Whether the parser reads the text alike with and without a byte order mark in front: the mark
// only starts it in UTF-8 mode, where besides the sequences above a character reference from
// "&#128;" up becomes several bytes instead of one.
bool reads_alike_with_and_without_mark(std::string_view text) {
    return text.find("&#") == std::string_view::npos && sequences_read_alike(text);
}

bool same_attributes(const TiXmlElement& a, const TiXmlElement& b) {
    const TiXmlAttribute* x = a.FirstAttribute();
    const TiXmlAttribute* y = b.FirstAttribute();
    for (; x != nullptr && y != nullptr; x = x->Next(), y = y->Next())
        if (x->NameTStr() != y->NameTStr() || x->ValueStr() != y->ValueStr()) return false;
    return x == nullptr && y == nullptr;
}

bool same_declaration(const TiXmlDeclaration& a, const TiXmlDeclaration& b) {
    return std::strcmp(a.Version(), b.Version()) == 0 &&
           std::strcmp(a.Encoding(), b.Encoding()) == 0 &&
           std::strcmp(a.Standalone(), b.Standalone()) == 0;
}

// Node for node: kind, value (not a document's, which is its file name), a text's CDATA mark, an
// element's attributes in order, a declaration's three values, and the children in order. Without
// recursion: a document may be nested hundreds of levels deep.
bool alike(const TiXmlNode& first, const TiXmlNode& second) {
    std::vector<std::pair<const TiXmlNode*, const TiXmlNode*>> pending{{&first, &second}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->Type() != b->Type()) return false;
        if (a->Type() != TiXmlNode::TINYXML_DOCUMENT && a->ValueStr() != b->ValueStr())
            return false;
        if (a->ToText() != nullptr && a->ToText()->CDATA() != b->ToText()->CDATA()) return false;
        if (a->ToElement() != nullptr && !same_attributes(*a->ToElement(), *b->ToElement()))
            return false;
        if (a->ToDeclaration() != nullptr &&
            !same_declaration(*a->ToDeclaration(), *b->ToDeclaration()))
            return false;
        const TiXmlNode* x = a->FirstChild();
        const TiXmlNode* y = b->FirstChild();
        for (; x != nullptr && y != nullptr; x = x->NextSibling(), y = y->NextSibling())
            pending.emplace_back(x, y);
        if (x != nullptr || y != nullptr) return false;
    }
    return true;
}

// The form test, node by node; what each kind needs so that the printer's text of it parses back
// to the same node, and the rest of the document to the same nodes around it:
// - Every value read alike in every mode (sequences_read_alike) and without NUL, which the
//   printer ends values at. The markup around values is ASCII, and the references the printer
//   writes are for characters below 32, the same in every mode; so is the whole print.
// - Element and attribute names: a letter, '_' or a byte from 128 up, then those, digits and
//   "_.:-", exactly what the parser reads as a name. Attribute values: anything; the printer
//   writes & < > " ' and control characters as references, which the parser reads back.
// - Text: written the same way, but read back with its white space condensed: so not empty, no
//   space at either end, no two spaces in a row (other white space is below 32 and written as a
//   reference, which is kept). No text just before or after it, or the two would run together.
// - CDATA: no "]]>" in it. Comment: no "-->". Other "<!" and "<?" constructs: no '>', and not
//   beginning like a comment, CDATA section or declaration.
// - Declaration: values of ASCII letters, digits and "._:-", which print between quotes unchanged.
bool plain_value(const std::string& value) {
    return value.find('\0') == std::string::npos && sequences_read_alike(value);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool plain_name(const std::string& name) {
    if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_' || is_high(name[0])))
        return false;
    for (const char c : name)
        if (!(is_ascii_letter(c) || is_ascii_digit(c) || is_high(c) || c == '_' || c == '.' ||
              c == ':' || c == '-'))
            return false;
    return plain_value(name);
}

bool plain_word(const char* value) {
    for (; *value != '\0'; ++value)
        if (!(is_ascii_letter(*value) || is_ascii_digit(*value) || *value == '.' || *value == '_' ||
              *value == ':' || *value == '-'))
            return false;
    return true;
}

bool plain_text(const TiXmlText& text) {
    const std::string& value = text.ValueStr();
    if (!plain_value(value)) return false;
    if (text.CDATA()) return value.find("]]>") == std::string::npos;
    if (value.empty() || value.front() == ' ' || value.back() == ' ' ||
        value.find("  ") != std::string::npos)
        return false;
    for (const TiXmlNode* neighbour : {text.PreviousSibling(), text.NextSibling()})
        if (neighbour != nullptr && neighbour->ToText() != nullptr && !neighbour->ToText()->CDATA())
            return false;
    return true;
}

bool starts_with(const std::string& value, const char* prefix, bool ignore_case) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= value.size()) return false;
        const char c = ignore_case && value[i] >= 'A' && value[i] <= 'Z'
                           ? static_cast<char>(value[i] + 32)
                           : value[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

bool plain_unknown(const std::string& value) {
    if (!plain_value(value) || value.find('>') != std::string::npos) return false;
    if (starts_with(value, "!", false))
        return !starts_with(value, "!--", false) && !starts_with(value, "![CDATA[", false);
    return starts_with(value, "?", false) && !starts_with(value, "?xml", true);
}

bool plain_node(const TiXmlNode& node) {
    switch (node.Type()) {
    case TiXmlNode::TINYXML_DOCUMENT:
        return true;
    case TiXmlNode::TINYXML_ELEMENT: {
        if (!plain_name(node.ValueStr())) return false;
        for (const TiXmlAttribute* a = node.ToElement()->FirstAttribute(); a != nullptr;
             a = a->Next())
            if (!plain_name(a->NameTStr()) || !plain_value(a->ValueStr())) return false;
        return true;
    }
    case TiXmlNode::TINYXML_TEXT:
        return plain_text(*node.ToText());
    case TiXmlNode::TINYXML_COMMENT:
        return plain_value(node.ValueStr()) && node.ValueStr().find("-->") == std::string::npos;
    case TiXmlNode::TINYXML_UNKNOWN:
        return plain_unknown(node.ValueStr());
    case TiXmlNode::TINYXML_DECLARATION: {
        const TiXmlDeclaration& declaration = *node.ToDeclaration();
        return plain_word(declaration.Version()) && plain_word(declaration.Encoding()) &&
               plain_word(declaration.Standalone());
    }
    default:
        return false;
    }
}

}  // namespace

bool reads_back_by_its_form(const TiXmlDocument& document) {
    // The full check wants a root element back, so there must be one.
    if (document.RootElement() == nullptr) return false;
    // The parser keeps no text at the top level, so none may stand there.
    for (const TiXmlNode* top = document.FirstChild(); top != nullptr; top = top->NextSibling())
        if (top->ToText() != nullptr) return false;
    std::vector<const TiXmlNode*> pending{&document};
    while (!pending.empty()) {
        const TiXmlNode* node = pending.back();
        pending.pop_back();
        if (!plain_node(*node)) return false;
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
             child = child->NextSibling())
            pending.push_back(child);
    }
    return true;
}

bool survives_saving(const TiXmlDocument& document) {
    return reads_back_by_its_form(document) || reloads_after_printing(document);
}

bool reloads_after_printing(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string& printed = printer.Str();
    // One buffer holds the text behind a mark; the parse without the mark starts after it.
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
        if (alike(reloaded, document)) continue;
        TiXmlPrinter reprinter;
        reloaded.Accept(&reprinter);
        if (reprinter.Str() != printed) return false;
    }
    return true;
}

// The depth scan reads the text the way TinyXML 2.6.2's parser does, one construct at a time, but
// in a loop with a counter instead of recursion. It must never see an element start or end where
// the parser does not: a start too many only makes the scan stricter, an end too many would let a
// deep document through. So every construct that can hide a '<' or a '>' from the parser is
// skipped exactly as the parser skips it: comments, CDATA sections, declarations with their
// quoted values, other "<!" and "<?" constructs, quoted attribute values, character references
// (the parser's "&#...;" reaches to the next ';' whatever lies between) and, once the document is
// UTF-8, multi-byte characters (a lead byte takes the bytes after it, '<' and quotes included).
// Where the parser gives up on a broken document the scan carries on: the load fails anyway, and
// carrying on can only find more depth.
#include "settings/nesting_limit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t none = std::string_view::npos;

// The parser starts without an encoding; a byte order mark, or a first top-level declaration
// that names UTF-8 or no encoding at all, switches it to UTF-8, any other name to single bytes.
enum class text_encoding { unknown, utf8, legacy };

enum class construct { declaration, comment, cdata, unknown, element };

bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The parser takes every byte from 127 up for a letter.
bool is_name_start(unsigned char c) {
    return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

char ascii_lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Bytes taken by one character starting with `lead` in UTF-8 mode, by the parser's own table.
int utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// The first few characters of a declaration's encoding value, as the parser decodes them; its
// value ends at a NUL character the way a C string does.
struct encoding_name {
    char chars[8] = {};
    std::size_t size = 0;
    bool ended = false;

    void add(char c) {
        if (ended) return;
        if (c == '\0') {
            ended = true;
        } else if (size < sizeof chars) {
            chars[size++] = c;
        }
    }

    bool starts_with(const char* prefix) const {
        const std::size_t length = std::strlen(prefix);
        if (size < length) return false;
        for (std::size_t i = 0; i < length; ++i)
            if (ascii_lower(static_cast<unsigned char>(chars[i])) != prefix[i]) return false;
        return true;
    }

    text_encoding encoding() const {
        if (size == 0 || starts_with("utf-8") || starts_with("utf8")) return text_encoding::utf8;
        return text_encoding::legacy;
    }
};

class depth_scan {
public:
    depth_scan(std::string_view text, std::size_t stop_above)
        : text_(text.substr(0, text.find('\0'))), stop_above_(stop_above) {}

    std::size_t run() {
        if (starts_with("\xEF\xBB\xBF", false)) encoding_ = text_encoding::utf8;
        std::size_t depth = 0;
        std::size_t deepest = 0;
        for (;;) {
            skip_white();
            if (at_end()) break;
            if (at(0) != '<') {
                // Outside the root the parser stops reading at the first text.
                if (depth == 0) break;
                read_text();
                continue;
            }
            if (depth > 0 && at(1) == '/') {
                // An end tag closes the open element or ends the parse; either way the element's
                // level is done with. Its '>' follows the name at once.
                --depth;
                skip_past(">");
                continue;
            }
            switch (identify()) {
                case construct::declaration: {
                    const bool decides_encoding = depth == 0 && encoding_ == text_encoding::unknown;
                    encoding_name name;
                    const bool read = read_declaration(decides_encoding ? &name : nullptr);
                    // A broken declaration at the top level ends the parser's reading.
                    if (!read && depth == 0) return deepest;
                    if (decides_encoding) encoding_ = name.encoding();
                    break;
                }
                case construct::comment:
                    pos_ += 4;
                    skip_past("-->");
                    break;
                case construct::cdata:
                    pos_ += 9;
                    skip_past("]]>");
                    break;
                case construct::unknown:
                    ++pos_;
                    skip_past(">");
                    break;
                case construct::element:
                    deepest = std::max(deepest, ++depth);
                    if (deepest > stop_above_) return deepest;
                    if (read_start_tag()) --depth;
                    break;
            }
        }
        return deepest;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }

    unsigned char at(std::size_t offset) const {
        return pos_ + offset < text_.size() ? static_cast<unsigned char>(text_[pos_ + offset]) : 0;
    }

    bool starts_with(const char* tag, bool ignore_case) const {
        for (std::size_t i = 0; tag[i] != '\0'; ++i) {
            const unsigned char c = at(i);
            if (ignore_case ? ascii_lower(c) != ascii_lower(static_cast<unsigned char>(tag[i]))
                            : c != static_cast<unsigned char>(tag[i]))
                return false;
        }
        return true;
    }

    // Moves past the next occurrence of `terminator`, or to the end.
    void skip_past(std::string_view terminator) {
        const std::size_t found = text_.find(terminator, pos_);
        pos_ = found == none ? text_.size() : found + terminator.size();
    }

    // In UTF-8 the parser also skips the three-byte sequences EF BB BF, EF BF BE and EF BF BF.
    void skip_white() {
        for (;;) {
            if (encoding_ == text_encoding::utf8 && at(0) == 0xEF &&
                ((at(1) == 0xBB && at(2) == 0xBF) || (at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF)))) {
                pos_ += 3;
            } else if (!at_end() && is_white(at(0))) {
                ++pos_;
            } else {
                return;
            }
        }
    }

    construct identify() const {
        if (starts_with("<?xml", true)) return construct::declaration;
        if (starts_with("<!--", false)) return construct::comment;
        if (starts_with("<![CDATA[", false)) return construct::cdata;
        if (starts_with("<!", false)) return construct::unknown;
        if (is_name_start(at(1))) return construct::element;
        return construct::unknown;
    }

    bool read_name() {
        if (!is_name_start(at(0))) return false;
        while (is_name_char(at(0))) ++pos_;
        return true;
    }

    // Character data up to the next '<' that begins a character.
    void read_text() {
        while (!at_end() && at(0) != '<') {
            if (is_white(at(0))) {
                ++pos_;
            } else {
                read_char(nullptr);
            }
        }
    }

    // One character of text or of a quoted value. False where the parser gives up (a malformed
    // character reference); the scan then takes the '&' as one byte.
    bool read_char(encoding_name* value) {
        const unsigned char lead = at(0);
        const int length = encoding_ == text_encoding::utf8 ? utf8_sequence_length(lead) : 1;
        if (length == 1) {
            if (lead == '&') return read_reference(value);
            if (value != nullptr) value->add(static_cast<char>(lead));
            ++pos_;
            return true;
        }
        // The lead byte takes the next length-1 characters unseen. The parser reads the text with
        // line ends made LF, so a CR LF pair here is one of them.
        ++pos_;
        for (int taken = 1; taken < length && !at_end(); ++taken)
            pos_ += at(0) == '\r' && at(1) == '\n' ? 2 : 1;
        pos_ = std::min(pos_, text_.size());
        return true;
    }

    bool read_reference(encoding_name* value) {
        static const struct {
            const char* text;
            char character;
        } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        if (at(1) == '#' && at(2) != 0) {
            const bool hex = at(2) == 'x';
            if (hex && at(3) == 0) return give_up_reference();
            const std::size_t semicolon = next_semicolon(pos_ + (hex ? 3 : 2));
            if (semicolon == none) return give_up_reference();
            unsigned long code = 0;
            if (!digits_before(semicolon, hex, code)) return give_up_reference();
            if (value != nullptr) value->add(static_cast<char>(code));
            pos_ = semicolon + 1;
            return true;
        }
        for (const auto& entity : named) {
            if (starts_with(entity.text, false)) {
                if (value != nullptr) value->add(entity.character);
                pos_ += std::strlen(entity.text);
                return true;
            }
        }
        // Anything else: the parser drops the '&' and reads on after it.
        ++pos_;
        return true;
    }

    bool give_up_reference() {
        ++pos_;
        return false;
    }

    // The first ';' at or after `from`. Remembered, so a run of references without one stays linear.
    std::size_t next_semicolon(std::size_t from) {
        if (!semicolon_known_ || (semicolon_ != none && semicolon_ < from)) {
            semicolon_ = text_.find(';', from);
            semicolon_known_ = true;
        }
        return semicolon_;
    }

    // The parser checks a reference from its ';' back to the nearest 'x' (hexadecimal) or '#'
    // (decimal): everything between must be digits of the base, and nothing before that point is
    // looked at. The answer depends on the ';' alone, so it is remembered per kind.
    bool digits_before(std::size_t semicolon, bool hex, unsigned long& code) {
        walk& memo = walks_[hex ? 1 : 0];
        if (memo.semicolon != semicolon) {
            memo.semicolon = semicolon;
            memo.valid = true;
            memo.code = 0;
            const char stop = hex ? 'x' : '#';
            unsigned multiplier = 1;
            for (std::size_t q = semicolon - 1; text_[q] != stop; --q) {
                const char c = text_[q];
                unsigned digit;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<unsigned>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<unsigned>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<unsigned>(c - 'A' + 10);
                } else {
                    memo.valid = false;
                    break;
                }
                memo.code += multiplier * digit;
                multiplier *= hex ? 16 : 10;
            }
        }
        code = memo.code;
        return memo.valid;
    }

    // An attribute: name, '=', and a quoted or bare value. False where the parser gives up.
    bool read_attribute(encoding_name* value) {
        skip_white();
        if (at_end() || !read_name()) return false;
        skip_white();
        if (at(0) != '=') return false;
        ++pos_;
        skip_white();
        if (at_end()) return false;
        const unsigned char quote = at(0);
        if (quote == '"' || quote == '\'') {
            ++pos_;
            bool readable = true;
            while (!at_end() && at(0) != quote)
                if (!read_char(value)) readable = false;
            if (at_end()) return false;
            ++pos_;
            return readable;
        }
        while (!at_end() && !is_white(at(0)) && at(0) != '/' && at(0) != '>') {
            if (at(0) == '"' || at(0) == '\'') return false;
            if (value != nullptr) value->add(static_cast<char>(at(0)));
            ++pos_;
        }
        return !at_end();
    }

    // "<?xml" in any case, then up to the first '>' outside the quoted values of "version",
    // "encoding" and "standalone" (other words are skipped up to white space or '>', quotes and
    // all). False where the parser gives up.
    bool read_declaration(encoding_name* encoding) {
        pos_ += 5;
        while (!at_end()) {
            if (at(0) == '>') {
                ++pos_;
                return true;
            }
            skip_white();
            if (at_end()) break;
            if (starts_with("version", true) || starts_with("standalone", true)) {
                if (!read_attribute(nullptr)) return false;
            } else if (starts_with("encoding", true)) {
                encoding_name value;
                const bool read = read_attribute(&value);
                if (encoding != nullptr) *encoding = value;
                if (!read) return false;
            } else {
                while (!at_end() && at(0) != '>' && !is_white(at(0))) ++pos_;
            }
        }
        return false;
    }

    // From '<' to the end of the start tag. True for a self-closing tag.
    bool read_start_tag() {
        ++pos_;
        skip_white();
        read_name();
        for (;;) {
            skip_white();
            if (at_end()) return false;
            if (at(0) == '/') {
                ++pos_;
                if (at(0) == '>') {
                    ++pos_;
                    return true;
                }
                continue;
            }
            if (at(0) == '>') {
                ++pos_;
                return false;
            }
            const std::size_t before = pos_;
            if (!read_attribute(nullptr) && pos_ == before) ++pos_;
        }
    }

    struct walk {
        std::size_t semicolon = none;
        bool valid = false;
        unsigned long code = 0;
    };

    const std::string_view text_;  // up to the first NUL, where the parser stops
    const std::size_t stop_above_;
    std::size_t pos_ = 0;
    text_encoding encoding_ = text_encoding::unknown;
    bool semicolon_known_ = false;
    std::size_t semicolon_ = none;
    walk walks_[2];
};

}  // namespace

std::size_t element_nesting_depth(std::string_view document_text, std::size_t stop_above) {
    return depth_scan(document_text, stop_above).run();
}

bool nesting_within_limit(std::string_view document_text) {
    return element_nesting_depth(document_text, max_element_depth) <= max_element_depth;
}

// The scan reads the text the way TinyXML 2.6.2's parser does, one construct at a time, but in a
// loop with counters instead of recursion. It must never see an element start or end where the
// parser does not: a start too many only makes the scan stricter, an end too many would let a
// deep document through; it must count every attribute the parser would create, and every node
// (counting a node too many, as it does for white space between markup, only makes it stricter).
// So every construct that can hide a '<', a '>' or a quote from the parser is skipped exactly as
// the parser skips it: comments, CDATA sections, declarations with their quoted values, other "<!"
// and "<?" constructs, quoted attribute values, character references (the parser's "&#...;"
// reaches to the next ';' whatever lies between) and, once the document is UTF-8, multi-byte
// characters (a lead byte takes the bytes after it, '<' and quotes included). Where the parser
// gives up on a broken document the scan carries on: the load fails anyway, and carrying on can
// only find more.
//
// The scan runs before every load, so runs of bytes that hold no markup (white space, text,
// attribute values, comments, CDATA sections) are crossed 16 or 32 bytes at a time.
#include "settings/document_limits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using byte = unsigned char;

// The parser starts without an encoding; a byte order mark, or a first top-level declaration
// that names UTF-8 or no encoding at all, switches it to UTF-8, any other name to single bytes.
enum class text_encoding { unknown, utf8, legacy };

enum class construct { declaration, comment, cdata, unknown, element };

enum class start_tag { open, self_closed, too_many_attributes };

// The parser's character classes. It takes every byte from 127 up for a letter.
struct byte_classes {
    bool white[256] = {};
    bool name_start[256] = {};
    bool name_char[256] = {};

    constexpr byte_classes() {
        for (int c = 0; c < 256; ++c) {
            white[c] = c == ' ' || (c >= '\t' && c <= '\r');
            name_start[c] = c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            name_char[c] = name_start[c] || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        }
    }
};
constexpr byte_classes classes;

char ascii_lower(byte c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Bytes taken by one character starting with `lead` in UTF-8 mode, by the parser's own table.
int utf8_sequence_length(byte lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

#if defined(__SSE2__)
unsigned equal_mask(__m128i bytes, char value) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(value))));
}

// Bytes from 128 up: their top bit.
unsigned high_mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// Space, or tab to carriage return: c - 9 is at most 4 unsigned.
unsigned white_mask(__m128i bytes) {
    const __m128i space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(4)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}
#endif

// Where a run of white space ends: the first byte that is not white.
struct end_of_white {
    bool operator()(byte c) const { return !classes.white[c]; }
#if defined(__SSE2__)
    unsigned operator()(__m128i bytes) const { return ~white_mask(bytes) & 0xFFFFu; }
#endif
};

// Where a run of character data or of a quoted value needs a closer look: at its closing byte, a
// '&', and in UTF-8 (`utf8`) a byte from 128 up (a lead byte takes the bytes after it).
template <char closing, bool utf8>
struct end_of_characters {
    bool operator()(byte c) const { return c == static_cast<byte>(closing) || c == '&' || (utf8 && c >= 0x80); }
#if defined(__SSE2__)
    unsigned operator()(__m128i bytes) const {
        return equal_mask(bytes, closing) | equal_mask(bytes, '&') | (utf8 ? high_mask(bytes) : 0u);
    }
#endif
};

// Where a run ends at one given byte.
template <char wanted>
struct end_at_byte {
    bool operator()(byte c) const { return c == static_cast<byte>(wanted); }
#if defined(__SSE2__)
    unsigned operator()(__m128i bytes) const { return equal_mask(bytes, wanted); }
#endif
};

// The first byte in [p, end) at which `run_end` says a run ends, or end. Where the processor
// allows, `first_step` (16 or 32) bytes at the first step and 32 at every further one: a step
// that crosses the whole run has no branch on where in it the run ends. Names and end tags are
// mostly shorter than 16 bytes, white space between tags and paths shorter than 32.
template <int first_step, typename RunEnd>
const byte* find_run_end(const byte* p, const byte* end, const RunEnd& run_end) {
#if defined(__SSE2__)
    const auto at = [](const byte* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    if (first_step == 16 && end - p >= 16) {
        const unsigned mask = run_end(at(p));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    for (; end - p >= 32; p += 32) {
        const unsigned mask = run_end(at(p)) | run_end(at(p + 16)) << 16;
        if (mask != 0) return p + __builtin_ctz(mask);
    }
    if (end - p >= 16) {
        const unsigned mask = run_end(at(p));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && !run_end(*p)) ++p;
    return p;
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
            if (ascii_lower(static_cast<byte>(chars[i])) != prefix[i]) return false;
        return true;
    }

    text_encoding encoding() const {
        if (size == 0 || starts_with("utf-8") || starts_with("utf8")) return text_encoding::utf8;
        return text_encoding::legacy;
    }
};

class document_scan {
public:
    document_scan(std::string_view text, const document_extent& stop_above)
        : begin_(reinterpret_cast<const byte*>(text.data())),
          end_(begin_ + std::min(text.size(), text_length(text))),
          p_(begin_),
          stop_above_(stop_above) {}

    document_extent run() {
        if (starts_with("\xEF\xBB\xBF", false)) encoding_ = text_encoding::utf8;
        std::size_t depth = 0;
        for (;;) {
            if (depth == 0) {
                // Outside the root the parser stops reading at the first text.
                skip_white();
                if (at_end() || *p_ != '<') break;
            } else {
                // Inside an element, white space and text are read alike up to the next markup.
                if (!at_end() && *p_ != '<' && !add_node(depth)) return found_;
                read_text();
                if (at_end()) break;
            }
            const byte next = at(1);
            if (next == '/' && depth > 0) {
                // An end tag closes the open element or ends the parse; either way the element's
                // level is done with. Its '>' follows the name at once.
                --depth;
                skip_past<'>'>();
                continue;
            }
            const construct kind = next == '?' || next == '!' || !classes.name_start[next] ? identify() : construct::element;
            if (!add_node(depth)) return found_;
            switch (kind) {
                case construct::declaration: {
                    const bool decides_encoding = depth == 0 && encoding_ == text_encoding::unknown;
                    encoding_name name;
                    const bool read = read_declaration(decides_encoding ? &name : nullptr);
                    // A broken declaration at the top level ends the parser's reading.
                    if (!read && depth == 0) return found_;
                    if (decides_encoding) encoding_ = name.encoding();
                    break;
                }
                case construct::comment:
                    p_ += 4;
                    skip_past_closing('-');
                    break;
                case construct::cdata:
                    p_ += 9;
                    skip_past_closing(']');
                    break;
                case construct::unknown:
                    ++p_;
                    skip_past<'>'>();
                    break;
                case construct::element:
                    found_.element_depth = std::max(found_.element_depth, ++depth);
                    if (found_.element_depth > stop_above_.element_depth) return found_;
                    switch (read_start_tag()) {
                        case start_tag::too_many_attributes:
                            return found_;
                        case start_tag::self_closed:
                            --depth;
                            break;
                        case start_tag::open:
                            break;
                    }
                    break;
            }
        }
        return found_;
    }

private:
    // Adds a node whose parent lies `enclosing` elements deep; false once the sum passes its stop.
    bool add_node(std::size_t enclosing) {
        found_.node_levels += enclosing + 1;
        return found_.node_levels <= stop_above_.node_levels;
    }

    // The parser stops at the first NUL byte.
    static std::size_t text_length(std::string_view text) {
        const void* nul = std::memchr(text.data(), '\0', text.size());
        return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
    }

    bool at_end() const { return p_ >= end_; }

    byte at(std::size_t offset) const { return offset < static_cast<std::size_t>(end_ - p_) ? p_[offset] : 0; }

    bool utf8() const { return encoding_ == text_encoding::utf8; }

    bool starts_with(const char* tag, bool ignore_case) const {
        const std::size_t length = std::strlen(tag);
        if (!ignore_case) return length <= static_cast<std::size_t>(end_ - p_) && std::memcmp(p_, tag, length) == 0;
        for (std::size_t i = 0; i < length; ++i) {
            const byte c = at(i);
            if (ignore_case ? ascii_lower(c) != ascii_lower(static_cast<byte>(tag[i]))
                            : c != static_cast<byte>(tag[i]))
                return false;
        }
        return true;
    }

    // Moves past the next `terminator`, or to the end.
    template <char terminator>
    void skip_past() {
        p_ = find_run_end<16>(p_, end_, end_at_byte<terminator>{});
        if (p_ < end_) ++p_;
    }

    // Moves past the next "-->" or "]]>" (`doubled` is '-' or ']'), or to the end: at each '>'
    // that could end one, looks back at the two bytes before it.
    void skip_past_closing(char doubled) {
        for (const byte* from = p_ + 2; from < end_;) {
            const byte* closing = find_run_end<32>(from, end_, end_at_byte<'>'>{});
            if (closing == end_) break;
            if (closing[-1] == doubled && closing[-2] == doubled) {
                p_ = closing + 1;
                return;
            }
            from = closing + 1;
        }
        p_ = end_;
    }

    // In UTF-8 the parser also skips the three-byte sequences EF BB BF, EF BF BE and EF BF BF.
    void skip_white() {
        for (;;) {
            // Markup mostly follows markup at once.
            if (p_ < end_ && classes.white[*p_]) p_ = find_run_end<32>(p_ + 1, end_, end_of_white{});
            if (p_ == end_ || *p_ != 0xEF || !utf8()) return;
            if (!((at(1) == 0xBB && at(2) == 0xBF) || (at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF)))) return;
            p_ += 3;
        }
    }

    construct identify() const {
        const byte next = at(1);
        if (next != '?' && next != '!') return classes.name_start[next] ? construct::element : construct::unknown;
        if (next == '?') return starts_with("<?xml", true) ? construct::declaration : construct::unknown;
        if (starts_with("<!--", false)) return construct::comment;
        if (starts_with("<![CDATA[", false)) return construct::cdata;
        return construct::unknown;
    }

    bool read_name() {
        if (at_end() || !classes.name_start[*p_]) return false;
        ++p_;
        while (p_ < end_ && classes.name_char[*p_]) ++p_;
        return true;
    }

    template <char closing>
    const byte* next_special() const {
        if (p_ < end_ && *p_ == static_cast<byte>(closing)) return p_;
        return utf8() ? find_run_end<32>(p_, end_, end_of_characters<closing, true>{})
                      : find_run_end<32>(p_, end_, end_of_characters<closing, false>{});
    }

    // White space and character data up to the next '<' that begins a character. In UTF-8 the
    // parser skips the marks EF BB BF, EF BF BE and EF BF BF as white space and reads any other
    // sequence as one character: three bytes either way.
    void read_text() {
        for (;;) {
            p_ = next_special<'<'>();
            if (at_end() || *p_ == '<') return;
            read_char(nullptr);
        }
    }

    // One character of text or of a quoted value. False where the parser gives up (a malformed
    // character reference); the scan then takes the '&' as one byte.
    bool read_char(encoding_name* value) {
        const byte lead = *p_;
        const int length = utf8() ? utf8_sequence_length(lead) : 1;
        if (length == 1) {
            if (lead == '&') return read_reference(value);
            if (value != nullptr) value->add(static_cast<char>(lead));
            ++p_;
            return true;
        }
        // The lead byte takes the next length-1 characters unseen. The parser reads the text with
        // line ends made LF, so a CR LF pair here is one of them.
        ++p_;
        for (int taken = 1; taken < length && !at_end(); ++taken) p_ += at(0) == '\r' && at(1) == '\n' ? 2 : 1;
        p_ = std::min(p_, end_);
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
            const byte* semicolon = next_semicolon(p_ + (hex ? 3 : 2));
            if (semicolon == nullptr) return give_up_reference();
            unsigned long code = 0;
            if (!digits_before(semicolon, hex, code)) return give_up_reference();
            if (value != nullptr) value->add(static_cast<char>(code));
            p_ = semicolon + 1;
            return true;
        }
        for (const auto& entity : named) {
            if (starts_with(entity.text, false)) {
                if (value != nullptr) value->add(entity.character);
                p_ += std::strlen(entity.text);
                return true;
            }
        }
        // Anything else: the parser drops the '&' and reads on after it.
        ++p_;
        return true;
    }

    bool give_up_reference() {
        ++p_;
        return false;
    }

    // The first ';' at or after `from`. Remembered, so a run of references without one stays linear.
    const byte* next_semicolon(const byte* from) {
        if (!semicolon_known_ || (semicolon_ != nullptr && semicolon_ < from)) {
            const void* found = from < end_ ? std::memchr(from, ';', static_cast<std::size_t>(end_ - from)) : nullptr;
            semicolon_ = static_cast<const byte*>(found);
            semicolon_known_ = true;
        }
        return semicolon_;
    }

    // The parser checks a reference from its ';' back to the nearest 'x' (hexadecimal) or '#'
    // (decimal): everything between must be digits of the base, and nothing before that point is
    // looked at. The answer depends on the ';' alone, so it is remembered per kind.
    bool digits_before(const byte* semicolon, bool hex, unsigned long& code) {
        walk& memo = walks_[hex ? 1 : 0];
        if (memo.semicolon != semicolon) {
            memo.semicolon = semicolon;
            memo.valid = true;
            memo.code = 0;
            const byte stop = hex ? 'x' : '#';
            unsigned multiplier = 1;
            for (const byte* q = semicolon - 1; *q != stop; --q) {
                const byte c = *q;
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
        ++p_;
        skip_white();
        if (at_end()) return false;
        const byte quote = *p_;
        if (quote == '"' || quote == '\'') {
            ++p_;
            bool readable = true;
            for (;;) {
                // A value whose characters are kept is read one at a time; others run on to the
                // next byte that matters.
                if (value == nullptr) p_ = quote == '"' ? next_special<'"'>() : next_special<'\''>();
                if (at_end()) return false;
                if (*p_ == quote) break;
                if (!read_char(value)) readable = false;
            }
            ++p_;
            return readable;
        }
        while (!at_end() && !classes.white[*p_] && *p_ != '/' && *p_ != '>') {
            if (*p_ == '"' || *p_ == '\'') return false;
            if (value != nullptr) value->add(static_cast<char>(*p_));
            ++p_;
        }
        return !at_end();
    }

    // "<?xml" in any case, then up to the first '>' outside the quoted values of "version",
    // "encoding" and "standalone" (other words are skipped up to white space or '>', quotes and
    // all). False where the parser gives up.
    bool read_declaration(encoding_name* encoding) {
        p_ += 5;
        while (!at_end()) {
            if (*p_ == '>') {
                ++p_;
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
                while (!at_end() && *p_ != '>' && !classes.white[*p_]) ++p_;
            }
        }
        return false;
    }

    // From '<' to the end of the start tag, counting every attribute the parser would read in it:
    // each one it makes is one that the scan reaches here, and a broken one ends the parse.
    start_tag read_start_tag() {
        ++p_;
        skip_white();
        read_name();
        std::size_t attributes = 0;
        for (;;) {
            skip_white();
            if (at_end()) return start_tag::open;
            if (*p_ == '/') {
                ++p_;
                if (at(0) == '>') {
                    ++p_;
                    return start_tag::self_closed;
                }
                continue;
            }
            if (*p_ == '>') {
                ++p_;
                return start_tag::open;
            }
            ++attributes;
            found_.attributes_per_element = std::max(found_.attributes_per_element, attributes);
            if (attributes > stop_above_.attributes_per_element) return start_tag::too_many_attributes;
            const byte* before = p_;
            if (!read_attribute(nullptr) && p_ == before) ++p_;
        }
    }

    struct walk {
        const byte* semicolon = nullptr;
        bool valid = false;
        unsigned long code = 0;
    };

    const byte* const begin_;
    const byte* const end_;  // the first NUL, where the parser stops, or the end of the text
    const byte* p_;
    const document_extent stop_above_;
    document_extent found_;
    text_encoding encoding_ = text_encoding::unknown;
    bool semicolon_known_ = false;
    const byte* semicolon_ = nullptr;
    walk walks_[2];
};

}  // namespace

document_extent measure_document(std::string_view document_text, const document_extent& stop_above) {
    return document_scan(document_text, stop_above).run();
}

document_extent document_limits(std::size_t text_size) {
    return {max_element_depth, max_attributes_per_element, node_levels_per_byte * text_size + node_levels_allowance};
}

bool within_document_limits(std::string_view document_text) {
    const document_extent limits = document_limits(document_text.size());
    const document_extent found = measure_document(document_text, limits);
    return found.element_depth <= limits.element_depth && found.attributes_per_element <= limits.attributes_per_element &&
           found.node_levels <= limits.node_levels;
}

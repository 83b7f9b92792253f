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
// The scan runs before every load, so it is written for speed. Runs of bytes that hold no markup
// (white space, text, attribute values, comments, CDATA sections) are crossed 16 or 32 bytes at a
// time. The read position and the counters are local variables of one loop, which the compiler
// keeps in registers: as members of an object they went to memory at every byte read, since a
// byte read through a pointer may alias any of them. What limits the scan then is the chain from
// one construct to the next: where a construct ends is known only once its bytes are loaded and
// classified, and the next one cannot be looked at before. On the white space between tags,
// which the printer repeats from line to line, the chain is cut: the scan checks whether the run
// is as long as the last one at its level, and goes on from there while the check is under way.
//
// The parser stops at the first NUL byte. The scan does not look for it first, which would read
// the whole text once more: a NUL ends every run, and wherever the scan stops at one it stops as
// at the end of the text. No step passes over a byte it has not classified.
#include "document/document_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The scan takes sixteen bytes a step with SSE2, which every x86-64 has; the plain form, one byte
// a step, serves elsewhere and is built and tested on its own by CLOUDSCAN_PLAIN_PRESCAN.
#if defined(__SSE2__) && !defined(CLOUDSCAN_PLAIN_PRESCAN)
#define CLOUDSCAN_PRESCAN_SSE2 1
#include <emmintrin.h>
#else
#define CLOUDSCAN_PRESCAN_SSE2 0
#endif

#include "document/parse_text.h"

namespace {

using byte = unsigned char;

// The parser starts without an encoding; a byte order mark, or a first top-level declaration
// that names UTF-8 or no encoding at all, switches it to UTF-8, any other name to single bytes.
enum class text_encoding { unknown, utf8, legacy };

// The parser's character classes, as bits of one table. It takes every byte from 127 up for a
// letter.
enum : uint8_t { white_byte = 1, name_start_byte = 2, name_byte = 4 };

struct byte_classes {
    uint8_t of[256] = {};

    constexpr byte_classes() {
        for (int c = 0; c < 256; ++c) {
            const bool white = c == ' ' || (c >= '\t' && c <= '\r');
            const bool name_start =
                c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool name =
                name_start || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
            of[c] =
                static_cast<uint8_t>((white ? white_byte : 0) | (name_start ? name_start_byte : 0) |
                                     (name ? name_byte : 0));
        }
    }
};
constexpr byte_classes classes;

bool is_white(byte c) { return (classes.of[c] & white_byte) != 0; }
bool is_name_start(byte c) { return (classes.of[c] & name_start_byte) != 0; }
bool is_name_char(byte c) { return (classes.of[c] & name_byte) != 0; }

char ascii_lower(byte c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

#if CLOUDSCAN_PRESCAN_SSE2
__m128i load16(const byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bytes within [low, low + span]: c - low is at most span, unsigned.
__m128i in_range(__m128i bytes, char low, char span) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(span)), _mm_setzero_si128());
}

// Space, or tab to carriage return.
unsigned white_mask(__m128i bytes) {
    const __m128i space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, in_range(bytes, '\t', 4))));
}

// Bytes a name takes after its first: letters, digits, '_', '-', '.', ':' and everything from 127
// up.
unsigned name_mask(__m128i bytes) {
    const __m128i letter = in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 25);
    const __m128i digit_or_colon = in_range(bytes, '0', 10);
    const __m128i dash_or_dot = in_range(bytes, '-', 1);
    const __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(127)), bytes);
    const __m128i name = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(letter, digit_or_colon), _mm_or_si128(dash_or_dot, underscore)),
        high);
    return static_cast<unsigned>(_mm_movemask_epi8(name));
}
#endif

// Where a run of white space ends: the first byte that is not white.
struct end_of_white {
    bool operator()(byte c) const { return !is_white(c); }
#if CLOUDSCAN_PRESCAN_SSE2
    unsigned operator()(__m128i bytes) const { return ~white_mask(bytes) & 0xFFFFu; }
#endif
};

// Where a name ends: the first byte that a name does not take.
struct end_of_name {
    bool operator()(byte c) const { return !is_name_char(c); }
#if CLOUDSCAN_PRESCAN_SSE2
    unsigned operator()(__m128i bytes) const { return ~name_mask(bytes) & 0xFFFFu; }
#endif
};

// Where a run of character data or of a quoted value needs a closer look: at its closing byte, a
// '&', a NUL (the end of the text), and in UTF-8 (`utf8`) a byte from 128 up (a lead byte takes
// the bytes after it).
template <char closing, bool utf8>
struct end_of_characters {
    bool operator()(byte c) const {
        return c == static_cast<byte>(closing) || c == '&' || c == 0 || (utf8 && c >= 0x80);
    }
#if CLOUDSCAN_PRESCAN_SSE2
    unsigned operator()(__m128i bytes) const {
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(closing)),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))),
                         _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        // A byte's top bit stands for itself in the mask.
        return static_cast<unsigned>(_mm_movemask_epi8(utf8 ? _mm_or_si128(found, bytes) : found));
    }
#endif
};

// Where a run ends at one given byte, or at a NUL (the end of the text).
template <char wanted>
struct end_at_byte {
    bool operator()(byte c) const { return c == static_cast<byte>(wanted) || c == 0; }
#if CLOUDSCAN_PRESCAN_SSE2
    unsigned operator()(__m128i bytes) const {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted)),
                                           _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    }
#endif
};

// The first byte in [p, end) at which `run_end` says a run ends, or end. Where the processor
// allows, `first_step` (16 or 32) bytes at the first step and 32 at every further one: a step
// that crosses the whole run has no branch on where in it the run ends. Names and end tags are
// mostly shorter than 16 bytes, white space between tags and paths shorter than 32.
template <int first_step, typename RunEnd>
const byte* find_run_end(const byte* p, const byte* end, const RunEnd& run_end) {
#if CLOUDSCAN_PRESCAN_SSE2
    if (first_step == 16 && end - p >= 16) {
        const unsigned mask = run_end(load16(p));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    for (; end - p >= 32; p += 32) {
        const unsigned mask = run_end(load16(p)) | run_end(load16(p + 16)) << 16;
        if (mask != 0) return p + __builtin_ctz(mask);
    }
    if (end - p >= 16) {
        const unsigned mask = run_end(load16(p));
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

// What a start tag turned out to be once its attributes are read.
enum class start_tag { open, self_closed, too_many_attributes };

// The text and what the scan learns about it that outlives one construct: the encoding and the
// answers about character references, which are remembered so that a run of them stays linear.
// The read position is not kept here: every function takes it and returns where it got to.
class document_text {
public:
    explicit document_text(std::string_view text)
        : begin(reinterpret_cast<const byte*>(text.data())), end(begin + text.size()) {}

    const byte* const begin;
    const byte* const end;
    text_encoding encoding = text_encoding::unknown;

    bool utf8() const { return encoding == text_encoding::utf8; }

    // Where the parser stops: at the end, or at a NUL.
    bool ended(const byte* p) const { return p == end || *p == 0; }

    byte at(const byte* p, std::size_t offset) const {
        return offset < static_cast<std::size_t>(end - p) ? p[offset] : 0;
    }

    bool starts_with(const byte* p, const char* tag, bool ignore_case) const {
        const std::size_t length = std::strlen(tag);
        if (!ignore_case)
            return length <= static_cast<std::size_t>(end - p) && std::memcmp(p, tag, length) == 0;
        for (std::size_t i = 0; i < length; ++i)
            if (ascii_lower(at(p, i)) != ascii_lower(static_cast<byte>(tag[i]))) return false;
        return true;
    }

    // Past the next `terminator`, or at the end.
    template <char terminator>
    const byte* skip_past(const byte* p) const {
        p = find_run_end<16>(p, end, end_at_byte<terminator>{});
        return ended(p) ? p : p + 1;
    }

    // Past the next "-->" or "]]>" (`doubled` is '-' or ']'), or at the end: at each '>' that
    // could end one, looks back at the two bytes before it. `p` is just past the construct's
    // opening; the closing starts at the earliest there.
    const byte* skip_past_closing(const byte* p, char doubled) const {
        for (int i = 0; i < 2; ++i, ++p)
            if (ended(p)) return p;
        for (;;) {
            const byte* closing = find_run_end<32>(p, end, end_at_byte<'>'>{});
            if (ended(closing)) return closing;
            if (closing[-1] == doubled && closing[-2] == doubled) return closing + 1;
            p = closing + 1;
        }
    }

    // In UTF-8 the parser also skips the three-byte sequences EF BB BF, EF BF BE and EF BF BF.
    const byte* skip_white(const byte* p) const {
        for (;;) {
            // Markup mostly follows markup at once.
            if (p < end && is_white(*p)) p = find_run_end<32>(p + 1, end, end_of_white{});
            if (p == end || *p != 0xEF || !utf8()) return p;
            const byte second = at(p, 1), third = at(p, 2);
            if (!((second == 0xBB && third == 0xBF) ||
                  (second == 0xBF && (third == 0xBE || third == 0xBF))))
                return p;
            p += 3;
        }
    }

    // Past a name's first byte, which the caller has seen, and the bytes it takes after it.
    const byte* skip_name(const byte* p) const {
        ++p;
        while (p < end && is_name_char(*p)) ++p;
        return p;
    }

    // The next byte at or after `p` that a text (closing '<') or a quoted value (closing quote)
    // cannot simply run over.
    template <char closing>
    const byte* next_special(const byte* p) const {
        return utf8() ? find_run_end<32>(p, end, end_of_characters<closing, true>{})
                      : find_run_end<32>(p, end, end_of_characters<closing, false>{});
    }

    // True when the text at `p` (not a '<') runs exactly `length` bytes to a '<', without a
    // reference or (in UTF-8) a byte from 128 up on the way: read_text(p) gives p + length then.
    // One step of 32 bytes, whose answer the scan does not have to wait for: see the top.
    bool text_runs_to_markup(const byte* p, std::size_t length) const {
#if CLOUDSCAN_PRESCAN_SSE2
        if (length >= 32 || end - p < 32) return false;
        const unsigned stops =
            utf8() ? markup_or_character_mask<true>(p) : markup_or_character_mask<false>(p);
        return (stops & ((2u << length) - 1)) == 1u << length && p[length] == '<';
#else
        (void)p;
        (void)length;
        return false;
#endif
    }

    // True when the `length` bytes at `name` are those at `model` (a name read before, whose first
    // byte is not 0xEF, so no mark the parser skips as white space) and a '>' follows them: the
    // start tag at `name` - 1 is then a name without attributes, as long as its model.
    bool repeats_name(const byte* name, const byte* model, std::size_t length) const {
#if CLOUDSCAN_PRESCAN_SSE2
        if (model == nullptr || length >= 16 || end - name < 16) return false;
        const unsigned same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(name), load16(model))));
        const unsigned wanted = (1u << length) - 1;
        return (same & wanted) == wanted && name[length] == '>';
#else
        (void)name;
        (void)model;
        (void)length;
        return false;
#endif
    }

    // True when the end tag at `p` has its first '>' after a name of `length` bytes.
    bool end_tag_closes_after(const byte* p, std::size_t length) const {
#if CLOUDSCAN_PRESCAN_SSE2
        const std::size_t closing = length + 2;
        if (closing >= 16 || end - p < 16) return false;
        const unsigned stops = end_at_byte<'>'>{}(load16(p));
        return (stops & ((2u << closing) - 1)) == 1u << closing && p[closing] == '>';
#else
        (void)p;
        (void)length;
        return false;
#endif
    }

    // White space and character data from `p` up to the next '<' that begins a character, or the
    // end. In UTF-8 the parser skips the marks EF BB BF, EF BF BE and EF BF BF as white space and
    // reads any other sequence as one character: three bytes either way.
    const byte* read_text(const byte* p) {
        for (;;) {
            p = next_special<'<'>(p);
            if (ended(p) || *p == '<') return p;
            bool readable;
            p = read_char(p, nullptr, readable);
        }
    }

    // One character of text or of a quoted value, at `p`. `readable` is false where the parser
    // gives up (a malformed character reference); the scan then takes the '&' as one byte.
    const byte* read_char(const byte* p, encoding_name* value, bool& readable) {
        readable = true;
        const byte lead = *p;
        const int length = utf8() ? static_cast<int>(utf8_sequence_length(lead)) : 1;
        if (length == 1) {
            if (lead == '&') return read_reference(p, value, readable);
            if (value != nullptr) value->add(static_cast<char>(lead));
            return p + 1;
        }
        // The lead byte takes the next length-1 characters unseen. The parser reads the text with
        // line ends made LF, so a CR LF pair here is one of them.
        ++p;
        for (int taken = 1; taken < length && !ended(p); ++taken)
            p += p[0] == '\r' && at(p, 1) == '\n' ? 2 : 1;
        return p;
    }

    // An attribute at `p`: name, '=', and a quoted or bare value. `readable` is false where the
    // parser gives up.
    const byte* read_attribute(const byte* p, encoding_name* value, bool& readable) {
        readable = false;
        p = skip_white(p);
        if (p == end || !is_name_start(*p)) return p;
        p = skip_name(p);
        p = skip_white(p);
        if (at(p, 0) != '=') return p;
        p = skip_white(p + 1);
        if (ended(p)) return p;
        const byte quote = *p;
        if (quote == '"' || quote == '\'') {
            ++p;
            bool all_readable = true;
            for (;;) {
                // A value whose characters are kept is read one at a time; others run on to the
                // next byte that matters.
                if (value == nullptr)
                    p = quote == '"' ? next_special<'"'>(p) : next_special<'\''>(p);
                if (ended(p)) return p;
                if (*p == quote) break;
                bool character_readable;
                p = read_char(p, value, character_readable);
                all_readable = all_readable && character_readable;
            }
            readable = all_readable;
            return p + 1;
        }
        while (!ended(p) && !is_white(*p) && *p != '/' && *p != '>') {
            if (*p == '"' || *p == '\'') return p;
            if (value != nullptr) value->add(static_cast<char>(*p));
            ++p;
        }
        readable = !ended(p);
        return p;
    }

    // "<?xml" in any case, then up to the first '>' outside the quoted values of "version",
    // "encoding" and "standalone" (other words are skipped up to white space or '>', quotes and
    // all). `readable` is false where the parser gives up.
    const byte* read_declaration(const byte* p, encoding_name* encoding_value, bool& readable) {
        readable = false;
        p += 5;
        while (!ended(p)) {
            if (*p == '>') {
                readable = true;
                return p + 1;
            }
            p = skip_white(p);
            if (ended(p)) break;
            if (starts_with(p, "version", true) || starts_with(p, "standalone", true)) {
                bool read;
                p = read_attribute(p, nullptr, read);
                if (!read) return p;
            } else if (starts_with(p, "encoding", true)) {
                encoding_name value;
                bool read;
                p = read_attribute(p, &value, read);
                if (encoding_value != nullptr) *encoding_value = value;
                if (!read) return p;
            } else {
                while (!ended(p) && *p != '>' && !is_white(*p)) ++p;
            }
        }
        return p;
    }

private:
#if CLOUDSCAN_PRESCAN_SSE2
    // The 32 bytes from `p` at which a text needs a closer look, as bits.
    template <bool in_utf8>
    static unsigned markup_or_character_mask(const byte* p) {
        const end_of_characters<'<', in_utf8> stop;
        return stop(load16(p)) | stop(load16(p + 16)) << 16;
    }
#endif

    const byte* read_reference(const byte* p, encoding_name* value, bool& readable) {
        static const struct {
            const char* text;
            char character;
        } named[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        if (at(p, 1) == '#' && at(p, 2) != 0) {
            const bool hex = at(p, 2) == 'x';
            readable = false;
            if (hex && at(p, 3) == 0) return p + 1;
            const byte* semicolon = next_semicolon(p + (hex ? 3 : 2));
            if (semicolon == nullptr) return p + 1;
            unsigned long code = 0;
            if (!digits_before(semicolon, hex, code)) return p + 1;
            readable = true;
            if (value != nullptr) value->add(static_cast<char>(code));
            return semicolon + 1;
        }
        for (const auto& entity : named) {
            if (starts_with(p, entity.text, false)) {
                if (value != nullptr) value->add(entity.character);
                return p + std::strlen(entity.text);
            }
        }
        // Anything else: the parser drops the '&' and reads on after it.
        return p + 1;
    }

    // The first ';' at or after `from` (which lies before the end) and before the end of the text.
    // Remembered, so a run of references without one stays linear.
    const byte* next_semicolon(const byte* from) {
        if (!semicolon_known_ || (semicolon_ != nullptr && semicolon_ < from)) {
            const auto rest = static_cast<std::size_t>(end - from);
            auto found = static_cast<const byte*>(std::memchr(from, ';', rest));
            const auto before = found != nullptr ? static_cast<std::size_t>(found - from) : rest;
            if (std::memchr(from, '\0', before) != nullptr) found = nullptr;
            semicolon_ = found;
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

    struct walk {
        const byte* semicolon = nullptr;
        bool valid = false;
        unsigned long code = 0;
    };

    bool semicolon_known_ = false;
    const byte* semicolon_ = nullptr;
    walk walks_[2];
};

document_extent scan(std::string_view document_text_view, const document_extent& stop_above) {
    document_text text(document_text_view);
    const byte* const end = text.end;
    const std::size_t stop_depth = stop_above.element_depth;
    const std::size_t stop_attributes = stop_above.attributes_per_element;
    const std::size_t stop_levels = stop_above.node_levels;
    // What has been found so far, in locals: see the top of the file.
    std::size_t deepest = 0, most_attributes = 0, node_levels = 0;
    const auto found = [&] { return document_extent{deepest, most_attributes, node_levels}; };

    const byte* p = text.begin;
    if (text.starts_with(p, "\xEF\xBB\xBF", false)) text.encoding = text_encoding::utf8;
    std::size_t depth = 0;
    // The length of the last text run at each level (modulo 32), after a start tag and after
    // anything else: the printer's runs after a start tag differ from those after an end tag or a
    // CDATA section of the same level.
    std::size_t text_length[64] = {};
    bool after_start_tag = false;
    // The name of the last start tag at each level (modulo 32): the next one there mostly
    // repeats it, and the element's end tag has a name as long.
    const byte* name_at[32] = {};
    std::size_t name_length[32] = {};
    for (;;) {
        if (depth == 0) {
            // Outside the root the parser stops reading at the first text.
            p = text.skip_white(p);
            if (p == end || *p != '<') break;
        } else {
            if (text.ended(p)) break;
            if (*p != '<') {
                // Inside an element, white space and text are read alike up to the next markup.
                node_levels += depth + 1;
                if (node_levels > stop_levels) return found();
                std::size_t& length = text_length[(depth % 32) * 2 + (after_start_tag ? 1 : 0)];
                if (text.text_runs_to_markup(p, length)) {
                    p += length;
                } else {
                    const byte* from = p;
                    p = text.read_text(p);
                    length = static_cast<std::size_t>(p - from);
                    if (text.ended(p)) break;
                }
            }
        }
        const byte next = text.at(p, 1);

        if (is_name_start(next)) {
            // A start tag. Its name mostly ends at its '>' or at "/>"; anything else is read as
            // attributes.
            node_levels += depth + 1;
            if (node_levels > stop_levels) return found();
            deepest = std::max(deepest, ++depth);
            if (deepest > stop_depth) return found();
            const std::size_t level = depth % 32;
            if (text.repeats_name(p + 1, name_at[level], name_length[level])) {
                p += name_length[level] + 2;
                after_start_tag = true;
                continue;
            }
            // In UTF-8 a name's first bytes may be a mark that the parser skips as white space.
            p = text.skip_white(p + 1);
            const byte* name = p;
            if (p != end && is_name_start(*p)) p = text.skip_name(p);
            name_length[level] = static_cast<std::size_t>(p - name);
            name_at[level] = name_length[level] > 0 && *name != 0xEF ? name : nullptr;
            if (p != end && *p == '>') {
                ++p;
                after_start_tag = true;
                continue;
            }
            start_tag tag = start_tag::open;
            std::size_t attributes = 0;
            for (;;) {
                p = text.skip_white(p);
                if (text.ended(p)) break;
                if (*p == '/') {
                    ++p;
                    if (p != end && *p == '>') {
                        ++p;
                        tag = start_tag::self_closed;
                        break;
                    }
                    continue;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                ++attributes;
                most_attributes = std::max(most_attributes, attributes);
                if (attributes > stop_attributes) return found();
                const byte* before = p;
                bool readable;
                p = text.read_attribute(p, nullptr, readable);
                if (!readable && p == before) ++p;
            }
            if (tag == start_tag::self_closed) --depth;
            after_start_tag = tag == start_tag::open;
            continue;
        }

        if (next == '/' && depth > 0) {
            // An end tag closes the open element or ends the parse; either way the element's
            // level is done with. Its '>' follows the name at once.
            const std::size_t length = name_length[depth % 32];
            if (text.end_tag_closes_after(p, length)) {
                p += length + 3;
            } else {
                p = text.skip_past<'>'>(p);
            }
            --depth;
            after_start_tag = false;
            continue;
        }

        after_start_tag = false;
        node_levels += depth + 1;
        if (node_levels > stop_levels) return found();
        if (next == '?' && text.starts_with(p, "<?xml", true)) {
            const bool decides_encoding = depth == 0 && text.encoding == text_encoding::unknown;
            encoding_name name;
            bool readable;
            p = text.read_declaration(p, decides_encoding ? &name : nullptr, readable);
            // A broken declaration at the top level ends the parser's reading.
            if (!readable && depth == 0) return found();
            if (decides_encoding) text.encoding = name.encoding();
        } else if (next == '!' && text.starts_with(p, "<!--", false)) {
            p = text.skip_past_closing(p + 4, '-');
        } else if (next == '!' && text.starts_with(p, "<![CDATA[", false)) {
            p = text.skip_past_closing(p + 9, ']');
        } else {
            // Any other "<?" or "<!" construct, and a '<' the parser cannot read, run to the next
            // '>'.
            p = text.skip_past<'>'>(p + 1);
        }
    }
    return found();
}

}  // namespace

document_extent measure_document(std::string_view document_text,
                                 const document_extent& stop_above) {
    return scan(document_text, stop_above);
}

document_extent document_limits(std::size_t text_size) {
    return {max_element_depth, max_attributes_per_element,
            node_levels_per_byte * text_size + node_levels_allowance};
}

document_limit exceeded_document_limit(std::string_view document_text) {
    const document_extent limits = document_limits(document_text.size());
    const document_extent found = measure_document(document_text, limits);
    if (found.element_depth > limits.element_depth) return document_limit::element_depth;
    if (found.attributes_per_element > limits.attributes_per_element)
        return document_limit::attributes_per_element;
    if (found.node_levels > limits.node_levels) return document_limit::node_levels;
    return document_limit::none;
}

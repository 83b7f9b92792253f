#include "text/quoted_text.h"

#include <cstdio>

namespace safe_text {
namespace {

constexpr std::size_t excerpt_limit = 64;
constexpr std::size_t excerpt_bytes = 60;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// How many bytes at the start of `text` are printable ASCII (space to tilde) other than
// `escaped` (NUL when none is): a run copied as it is, in one piece.
std::size_t printable_run(std::string_view text, char escaped) {
    std::size_t n = 0;
    while (n < text.size() && static_cast<unsigned char>(text[n]) - 0x20u <= 0x7Eu - 0x20u &&
           text[n] != escaped)
        ++n;
    return n;
}

void append_escape(std::string& out, const char* format, unsigned value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

utf8_character first_character(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const utf8_character invalid{lead, 1, false};
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return invalid;
    }
    if (text.size() < length || !in_range(byte(1), low, high)) return invalid;
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (!in_range(byte(i), 0x80, 0xBF)) return invalid;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, length, true};
}

bool is_control_character(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void append_quoted_text(std::string& out, std::string_view text, quoting form) {
    const bool quoted = form == quoting::quoted;
    if (quoted) out += '"';
    while (!text.empty()) {
        if (const std::size_t run = printable_run(text, quoted ? '\\' : '\0'); run > 0) {
            out.append(text.substr(0, run));
            text.remove_prefix(run);
            continue;
        }
        if (text[0] == '\\') {  // doubled: a bare text copies it in its run
            out.append("\\\\", 2);
            text.remove_prefix(1);
            continue;
        }
        const utf8_character c = first_character(text);
        if (!c.valid || (c.code < 0x80 && is_control_character(c.code))) {
            append_escape(out, "\\x%02X", static_cast<unsigned char>(text[0]));
        } else if (is_control_character(c.code)) {
            append_escape(out, "\\u{%04X}", static_cast<unsigned>(c.code));
        } else {
            out.append(text.substr(0, c.length));
        }
        text.remove_prefix(c.length);
    }
    if (quoted) out += '"';
}

std::string quoted_text(std::string_view text, quoting form) {
    std::string out;
    append_quoted_text(out, text, form);
    return out;
}

void append_quoted_excerpt(std::string& out, std::string_view text) {
    if (text.size() <= excerpt_limit) {
        append_quoted_text(out, text);
        return;
    }
    std::size_t cut = 0;  // whole characters, an invalid byte counting as one
    for (;;) {
        const std::size_t length = first_character(text.substr(cut)).length;
        if (cut + length > excerpt_bytes) break;
        cut += length;
    }
    append_quoted_text(out, text.substr(0, cut));
    out.insert(out.size() - 1, "...");
}

std::string quoted_excerpt(std::string_view text) {
    std::string out;
    append_quoted_excerpt(out, text);
    return out;
}

}  // namespace safe_text

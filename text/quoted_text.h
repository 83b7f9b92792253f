// Texts of a document, of the settings and file names, as the command's messages print them:
// whatever bytes they hold, each message stays one line of valid UTF-8 that a terminal shows as
// it is, and blanks at the ends of a value show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace safe_text {

enum class quoting {
    quoted,  // "C:\\Data\\": a value inside a message
    bare,    // a file or element name where the message's form has it bare: its backslashes
             // stay single, so that a Windows path reads as it is written
};

// `text` with every character a terminal acts on, or that reorders what it shows, spelt as an
// escape: \xNN for a C0 control (tab and line feed among them), DEL, and each byte that is not
// part of well-formed UTF-8; \u{NNNN} for a C1 control (U+0080..U+009F) and a bidirectional
// control; in a quoted text \\ for the backslash, so that an escape read back is never one the
// text held.
std::string quoted_text(std::string_view text, quoting form = quoting::quoted);
// The same, put after `out`: a message made of many texts needs no string for each.
void append_quoted_text(std::string& out, std::string_view text, quoting form = quoting::quoted);

// The same for a text of the document; one longer than 64 bytes is cut to its first 60 or so,
// whole characters, and "...".
std::string quoted_excerpt(std::string_view text);
void append_quoted_excerpt(std::string& out, std::string_view text);

// The character `text` starts with (`text` is not empty): its code point and its length in
// bytes; for a byte that begins no well-formed sequence (an overlong form, a surrogate, a cut
// sequence, a code point above U+10FFFF, a stray continuation byte), that one byte, not valid.
struct utf8_character {
    char32_t code;
    std::size_t length;
    bool valid;
};
utf8_character first_character(std::string_view text);

// The characters a message or a JSON string spells as escapes: C0 controls, DEL, C1 controls
// and the bidirectional controls.
bool is_control_character(char32_t code);

}  // namespace safe_text

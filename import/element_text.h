// Element texts as the import reads them: UTF-8 from the document to UTF-16, and the number rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the UTF-16 form of `length` bytes of UTF-8 at `text` (invalid sequences become U+FFFD)
// to `out`, which has room for a unit per byte (no character takes fewer bytes than units), and
// returns the units written; no NUL is written. A text that does not convert gives 0 units.
// Throws std::bad_alloc for a text too long to convert in one call.
std::size_t write_utf8_as_wide(const char* text, std::size_t length, char16_t* out);

// The same for the NUL-terminated `text`, appended to `out`.
void append_utf8_as_wide(std::u16string& out, const char* text);

// What the number rule read in a text, and so why it gave its value. Positions count UTF-16 code
// units from the start of the text.
struct number_reading {
    uint32_t value = 0;
    bool hexadecimal = false;     // read in base 16: the text begins with "0" and a lower-case "x"
    char16_t sign = 0;            // u'+' or u'-' when the number had one, else 0
    std::size_t digits_from = 0;  // the digits read are [digits_from, stop)
    std::size_t stop = 0;         // where the reading stopped: 0 when the text holds no digits
    bool overflow = false;        // the magnitude is above 4294967295, so the value is that
    bool wraps = false;           // a minus before a magnitude other than 0: negated modulo 2^32

    bool has_digits() const { return stop > digits_from; }
};

// The number rule: base 16 only when the text begins with "0" and a lower-case "x" (so "0X1A" is
// read in base 10 and gives 0), otherwise base 10, with wcstoul's 32-bit result.
number_reading number_from_text(const char16_t* text);

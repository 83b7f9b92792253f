// Element texts as the import reads them: UTF-8 from the document to UTF-16, and the number rule.
#pragma once

#include <cstdint>
#include <string>

#include "platform/heap.h"

// A new NUL-terminated UTF-16 copy of a NUL-terminated UTF-8 text, on the runtime heap; a text
// that converts to nothing gives a block holding one NUL. Null only when memory is exhausted.
platform::heap_block<char16_t> utf8_to_wide(const char* text);

// Writes what utf8_to_wide gives for `text` (without its NUL) to `out`, which has room for a unit
// per byte of the text (`length`, its strlen; no character takes fewer bytes than units), and
// returns the units written. Text that is all ASCII, as nearly every configuration text is, is
// widened straight into `out` without a block of its own. Throws std::bad_alloc when memory runs
// out.
std::size_t write_utf8_as_wide(const char* text, std::size_t length, char16_t* out);

// The same, appended to `out`.
void append_utf8_as_wide(std::u16string& out, const char* text);

// The number rule: base 16 only when the text begins with "0" and a lower-case "x" (so "0X1A" is
// read in base 10 and gives 0), otherwise base 10, with wcstoul's 32-bit result.
uint32_t number_from_text(const char16_t* text);

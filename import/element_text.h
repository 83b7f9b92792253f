// Element texts as the import reads them: UTF-8 from the document to UTF-16, and the number rule.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/heap.h"

using wide_block = std::unique_ptr<char16_t[], platform::crt_block_deleter>;

// A new NUL-terminated UTF-16 copy of a NUL-terminated UTF-8 text, on the runtime heap; a text
// that converts to nothing gives a block holding one NUL. Null only when memory is exhausted.
char16_t* utf8_to_wide(const char* text);

// The number rule: base 16 only when the text begins with "0" and a lower-case "x" (so "0X1A" is
// read in base 10 and gives 0), otherwise base 10, with wcstoul's 32-bit result.
uint32_t number_from_text(const char16_t* text);

// The C runtime's wide-string functions on UTF-16, with the Windows runtime's behaviour.
// Blocks returned here come from the runtime heap (heap.h) and are released with crt_free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// wcstoul with a 32-bit result: leading white space, one sign, an optional 0x/0X prefix in base 16
// (and base 0 detection), digits up to the first other character; no digits give 0 with *end at
// text; overflow gives 4294967295; a leading minus negates modulo 2^32. `out_of_range`, when
// given, tells whether the runtime found the magnitude too large (its ERANGE).
uint32_t crt_wcstoul(const char16_t* text, char16_t** end, int base, bool* out_of_range = nullptr);

// iswspace: the white space wcstoul skips before a number (the space, \t to \r, and Unicode's
// other spaces and separators).
bool crt_iswspace(char16_t unit);

// wcstok_s: the reentrant tokenizer; NULs are written into `text`.
char16_t* crt_wcstok_s(char16_t* text, const char16_t* delimiters, char16_t** context);

// wcsncpy_s: copies at most `count` units of `src` and a NUL into `dst` of `dst_units` units.
// Returns 0, or nonzero (with dst[0] set to NUL) when it does not fit or an argument is null.
int crt_wcsncpy_s(char16_t* dst, size_t dst_units, const char16_t* src, size_t count);

// _wcsdup: a runtime-heap copy, or null when memory is exhausted.
char16_t* crt_wcsdup(const char16_t* text);

// tolower in the "C" locale: only A-Z change, whatever locale the host process has set. The same
// on every system, so it is defined once, here.
constexpr int crt_tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace platform

// Code-page conversions between the module's UTF-16 text and byte strings.
// The shapes follow WideCharToMultiByte / MultiByteToWideChar; each system's backend maps them
// onto its own conversion (on Windows the real functions, elsewhere a UTF-8 codec of our own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace platform {

enum class code_page : uint32_t {
    ansi = 0,      // CP_ACP: the code page of file names (UTF-8 on Linux)
    utf8 = 65001,  // CP_UTF8: the document's text
};

// The module converts counted text only and terminates what it makes itself: with -1 the system
// may or may not carry the NUL over (Wine's MultiByteToWideChar leaves it out when the text ends
// in a cut 3- or 4-byte sequence), so no length is ever taken from the output.

// Converts `src_units` code units of `src` (-1: up to and including its NUL) to `page`.
// With `dst_bytes` 0 it only measures. Returns the number of bytes written (or needed),
// 0 on failure, including a destination that is too small.
// `inexact` (may be null) is set when some character has no exact form in `page`: a lone
// surrogate, or a character the ANSI code page lacks. UTF-8 output replaces a lone surrogate
// with U+FFFD; ANSI output never uses a best-fit substitute.
int wide_to_multibyte(code_page page, const char16_t* src, int src_units, char* dst, int dst_bytes,
                      bool* inexact);

// Converts `src_bytes` bytes of UTF-8 (-1: up to and including its NUL) to UTF-16.
// With `dst_units` 0 it only measures. Returns code units written (or needed), 0 on failure.
// Invalid sequences become U+FFFD.
int multibyte_to_wide(code_page page, const char* src, int src_bytes, char16_t* dst, int dst_units);

// The NUL-terminated `text` in `page`, in a runtime-heap block of its bytes and a NUL written
// here, `bytes` their count without it. A text that is empty or does not convert gives a block
// holding only the NUL; null only when no block can be had. `inexact` as for wide_to_multibyte.
heap_block<char> multibyte_copy(code_page page, const char16_t* text, std::size_t& bytes,
                                bool* inexact);

// Why a path has no ANSI form that the system's file functions may be handed.
enum class path_refusal {
    none,
    inexact,    // no exact form: it would name another file
    too_long,   // more than the caller's byte limit
    no_memory,  // no block could be had
};

// A file path in the ANSI code page, as the system's file functions take it, in a runtime-heap
// block of exactly its size with its NUL (an empty one when the path converts to nothing, which
// then names no file). False when the path has no exact ANSI form, when it needs more than
// `byte_limit` bytes with its NUL (0: no limit), or when the block cannot be had; `refusal`,
// when given, says which (and `needed`, the bytes the path takes without its NUL).
bool ansi_path(const char16_t* path, std::size_t byte_limit, heap_block<char>& bytes,
               path_refusal* refusal = nullptr, std::size_t* needed = nullptr);

}  // namespace platform

// The code-page conversions are the system's own WideCharToMultiByte and MultiByteToWideChar.
#include "platform/codepage.h"

#include <windows.h>

#include <climits>
#include <cstddef>

#include "platform/faults.h"

namespace platform {
namespace {

// The count to hand the system: as given, or under the fault a NUL-terminated text's length
// without its NUL, so the output lacks the NUL as Wine's does after a cut sequence.
template <typename Unit>
int source_count(const Unit* src, int count) {
    if (count >= 0 || !fault_injected(fault_point::conversion_nul)) return count;
    std::size_t length = 0;
    while (src[length] != Unit{0}) ++length;
    return length > INT_MAX ? count : static_cast<int>(length);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// CP_UTF8 replaces a lone surrogate with U+FFFD without saying so; the caller may want to know.
bool has_lone_surrogate(const char16_t* src, int src_units) {
    for (int i = 0; src_units < 0 ? src[i] != u'\0' : i < src_units; ++i) {
        if (is_high_surrogate(src[i])) {
            const bool paired =
                (src_units < 0 || i + 1 < src_units) && is_low_surrogate(src[i + 1]);
            if (!paired) return true;
            ++i;
        } else if (is_low_surrogate(src[i])) {
            return true;
        }
    }
    return false;
}

int to_utf8(const char16_t* src, int src_units, char* dst, int dst_bytes, bool* inexact) {
    // Windows refuses WC_NO_BEST_FIT_CHARS and the default-character arguments for CP_UTF8.
    const int result = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(src),
                                           src_units, dst, dst_bytes, nullptr, nullptr);
    if (result != 0 && inexact != nullptr) *inexact = has_lone_surrogate(src, src_units);
    return result;
}

}  // namespace

int wide_to_multibyte(code_page page, const char16_t* src, int src_units, char* dst, int dst_bytes,
                      bool* inexact) {
    if (inexact != nullptr) *inexact = false;
    if (src == nullptr) return 0;
    src_units = source_count(src, src_units);
    // A system whose ANSI code page is UTF-8 takes the UTF-8 rules for it as well.
    if (page == code_page::utf8 || GetACP() == CP_UTF8)
        return to_utf8(src, src_units, dst, dst_bytes, inexact);
    // No best fit: U+0100 must not quietly become "A" and name another file.
    BOOL used_default = FALSE;
    const int result =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(src),
                            src_units, dst, dst_bytes, nullptr, &used_default);
    if (inexact != nullptr) *inexact = used_default != FALSE;
    return result;
}

int multibyte_to_wide(code_page page, const char* src, int src_bytes, char16_t* dst,
                      int dst_units) {
    if (src == nullptr) return 0;
    src_bytes = source_count(src, src_bytes);
    const UINT system_page = page == code_page::utf8 ? CP_UTF8 : CP_ACP;
    return MultiByteToWideChar(system_page, 0, src, src_bytes, reinterpret_cast<wchar_t*>(dst),
                               dst_units);
}

}  // namespace platform

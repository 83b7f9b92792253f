// The wide-string functions are the Universal C Runtime's (wchar_t is UTF-16 on Windows).
// Arguments the runtime would hand to its invalid-parameter handler, which ends the process by
// default, are answered here with the results the contracts give.
#include "platform/crt.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "platform/faults.h"
#include "platform/heap.h"
#include "platform/windows/wide.h"

// Declared by the runtime, not by MinGW's headers.
extern "C" _invalid_parameter_handler __cdecl _set_thread_local_invalid_parameter_handler(
    _invalid_parameter_handler handler);

namespace platform {
namespace {

void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
}

// While it lives, a refused argument makes the runtime return its error code instead of ending
// the process.
class invalid_parameters_return {
public:
    invalid_parameters_return()
        : previous_(_set_thread_local_invalid_parameter_handler(ignore_invalid_parameter)) {}
    ~invalid_parameters_return() { _set_thread_local_invalid_parameter_handler(previous_); }
    invalid_parameters_return(const invalid_parameters_return&) = delete;
    invalid_parameters_return& operator=(const invalid_parameters_return&) = delete;

private:
    _invalid_parameter_handler previous_;
};

}  // namespace

uint32_t crt_wcstoul(const char16_t* text, char16_t** end, int base, bool* out_of_range) {
    if (end != nullptr) *end = const_cast<char16_t*>(text);
    if (out_of_range != nullptr) *out_of_range = false;
    if (text == nullptr || base < 0 || base == 1 || base > 36) return 0;
    static_assert(sizeof(unsigned long) == sizeof(uint32_t));
    wchar_t* stop = nullptr;
    errno = 0;
    const unsigned long value = std::wcstoul(wide(text), &stop, base);
    if (out_of_range != nullptr) *out_of_range = errno == ERANGE;
    if (end != nullptr) *end = reinterpret_cast<char16_t*>(stop);
    return value;
}

bool crt_iswspace(char16_t unit) { return std::iswspace(static_cast<wint_t>(unit)) != 0; }

char16_t* crt_wcstok_s(char16_t* text, const char16_t* delimiters, char16_t** context) {
    if (context == nullptr || delimiters == nullptr || (text == nullptr && *context == nullptr))
        return nullptr;
    return reinterpret_cast<char16_t*>(
        wcstok_s(wide(text), wide(delimiters), reinterpret_cast<wchar_t**>(context)));
}

int crt_wcsncpy_s(char16_t* dst, std::size_t dst_units, const char16_t* src, std::size_t count) {
    const invalid_parameters_return guard;
    return wcsncpy_s(wide(dst), dst_units, wide(src), count);
}

char16_t* crt_wcsdup(const char16_t* text) {
    if (text == nullptr) return nullptr;
    if (fault_injected(fault_point::heap_alloc)) return nullptr;
    return reinterpret_cast<char16_t*>(_wcsdup(wide(text)));
}

}  // namespace platform

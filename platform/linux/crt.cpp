// The Windows runtime's wide-string functions on UTF-16. glibc's own work on 32-bit wchar_t, so
// they are written here, with the Windows runtime's results.
#include "platform/crt.h"

#include <cstring>

#include "platform/heap.h"

namespace platform {
namespace {

// The white space the Windows runtime skips before a number: besides the space and \t to \r, the
// next line control and Unicode's other spaces and separators (no-break, ogham, the typographic
// spaces U+2000 to U+200A, line and paragraph separators, narrow no-break, medium mathematical,
// ideographic). Zero-width characters are not among them.
bool is_space(char16_t unit) {
    if (unit == u' ' || (unit >= u'\t' && unit <= u'\r')) return true;
    if (unit >= 0x2000 && unit <= 0x200A) return true;
    switch (unit) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

// The runtime reads the decimal digits of other scripts too: each block of ten below starts at
// its digit zero (Arabic-Indic, Devanagari and the other Indic scripts, Thai, Lao, Tibetan,
// Myanmar, Khmer, Mongolian, fullwidth).
constexpr char16_t other_digit_zeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                          0x0B66, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0,
                                          0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

int digit_value(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
    for (const char16_t zero : other_digit_zeros)
        if (unit >= zero && unit < zero + 10) return unit - zero;
    return 99;
}

std::size_t length_of(const char16_t* text) {
    std::size_t length = 0;
    while (text[length] != u'\0') ++length;
    return length;
}

bool is_delimiter(char16_t unit, const char16_t* delimiters) {
    for (const char16_t* d = delimiters; *d != u'\0'; ++d)
        if (*d == unit) return true;
    return false;
}

}  // namespace

bool crt_iswspace(char16_t unit) { return is_space(unit); }

uint32_t crt_wcstoul(const char16_t* text, char16_t** end, int base, bool* out_of_range) {
    const char16_t* p = text;
    if (end != nullptr) *end = const_cast<char16_t*>(text);
    if (out_of_range != nullptr) *out_of_range = false;
    if (text == nullptr || base < 0 || base == 1 || base > 36) return 0;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    // A 0x prefix is taken as such even when no digit follows it; the text then holds no number.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    const char16_t* digits_start = p;
    uint64_t value = 0;
    bool overflow = false;
    for (; digit_value(*p) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(*p));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (p == digits_start) return 0;  // no digits: *end stays at text
    if (end != nullptr) *end = const_cast<char16_t*>(p);
    if (out_of_range != nullptr) *out_of_range = overflow;
    if (overflow) return 0xFFFFFFFFu;
    const auto magnitude = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

char16_t* crt_wcstok_s(char16_t* text, const char16_t* delimiters, char16_t** context) {
    if (context == nullptr || delimiters == nullptr) return nullptr;
    char16_t* p = text != nullptr ? text : *context;
    if (p == nullptr) return nullptr;
    while (*p != u'\0' && is_delimiter(*p, delimiters)) ++p;
    if (*p == u'\0') {
        *context = p;
        return nullptr;
    }
    char16_t* token = p;
    while (*p != u'\0' && !is_delimiter(*p, delimiters)) ++p;
    if (*p != u'\0') *p++ = u'\0';
    *context = p;
    return token;
}

int crt_wcsncpy_s(char16_t* dst, std::size_t dst_units, const char16_t* src, std::size_t count) {
    if (dst == nullptr || dst_units == 0) return 22;  // EINVAL
    if (src == nullptr) {
        dst[0] = u'\0';
        return 22;
    }
    std::size_t copied = 0;
    while (copied < count && src[copied] != u'\0') ++copied;
    if (copied >= dst_units) {
        dst[0] = u'\0';
        return 34;  // ERANGE
    }
    std::memcpy(dst, src, copied * sizeof(char16_t));
    dst[copied] = u'\0';
    return 0;
}

char16_t* crt_wcsdup(const char16_t* text) {
    if (text == nullptr) return nullptr;
    const std::size_t units = length_of(text) + 1;
    auto* copy = static_cast<char16_t*>(crt_calloc(units, sizeof(char16_t)));
    if (copy != nullptr) std::memcpy(copy, text, units * sizeof(char16_t));
    return copy;
}

}  // namespace platform

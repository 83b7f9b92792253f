#include "import/element_text.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/crt.h"

namespace {

bool is_ascii(const char* text, std::size_t length) {
    unsigned char any_bits = 0;
    for (std::size_t i = 0; i < length; ++i) any_bits |= static_cast<unsigned char>(text[i]);
    return (any_bits & 0x80) == 0;
}

}  // namespace

std::size_t write_utf8_as_wide(const char* text, std::size_t length, char16_t* out) {
    if (is_ascii(text, length)) {
        // Every ASCII byte is the one code unit of its character, in every conversion of UTF-8.
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
        return length;
    }
    // The system converts the counted text straight into `out`: no character takes fewer bytes
    // than units, so the room always suffices, and nothing depends on whether it writes a NUL.
    if (length > INT_MAX) throw std::bad_alloc();
    const int units = static_cast<int>(length);
    const int written =
        platform::multibyte_to_wide(platform::code_page::utf8, text, units, out, units);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void append_utf8_as_wide(std::u16string& out, const char* text) {
    const std::size_t length = std::strlen(text);
    const std::size_t start = out.size();
    out.resize(start + length);
    out.resize(start + write_utf8_as_wide(text, length, out.data() + start));
}

number_reading number_from_text(const char16_t* text) {
    number_reading read;
    read.hexadecimal = text[0] == u'0' && text[1] == u'x';
    char16_t* stopped = nullptr;
    read.value = platform::crt_wcstoul(text, &stopped, read.hexadecimal ? 16 : 10, &read.overflow);
    read.stop = static_cast<std::size_t>(stopped - text);
    if (read.stop == 0) return read;
    // What the runtime passed over before the digits, in the order it reads them.
    std::size_t at = 0;
    while (at < read.stop && platform::crt_iswspace(text[at])) ++at;
    if (at < read.stop && (text[at] == u'+' || text[at] == u'-')) read.sign = text[at++];
    if (read.hexadecimal && read.stop > 2) at = 2;
    read.digits_from = at;
    read.wraps = read.sign == u'-' && read.value != 0 && !read.overflow;
    return read;
}

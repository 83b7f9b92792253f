// The text of a trusted source's name field: up to its NUL, and never past the field when the
// NUL is missing (a field the host library filled to the last unit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/record.h"

inline std::u16string_view name_field_view(const char16_t (&field)[trusted_source_name_units]) {
    std::size_t length = 0;
    while (length < trusted_source_name_units && field[length] != u'\0') ++length;
    return {field, length};
}

inline std::u16string name_field_text(const char16_t (&field)[trusted_source_name_units]) {
    return std::u16string(name_field_view(field));
}

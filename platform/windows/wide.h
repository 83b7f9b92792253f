// wchar_t is UTF-16 on Windows: the seam's char16_t text is handed to the system as it is.
#pragma once

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace platform

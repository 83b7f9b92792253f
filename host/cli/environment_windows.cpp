#include <cstdlib>
#include <cwchar>

#include "host/cli/environment.h"
#include "host/cli/utf16.h"

namespace cli {
namespace {

std::wstring wide_of(const std::string& text) {
    const std::optional<std::u16string> wide = from_utf8(text);
    if (!wide) return {};
    return std::wstring(wide->begin(), wide->end());
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const wchar_t* value = _wgetenv(wide_of(name).c_str());
    if (value == nullptr) return std::nullopt;
    return to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(value)));
}

bool set_environment_variable(const char* name, const std::string& value) {
    return _wputenv_s(wide_of(name).c_str(), wide_of(value).c_str()) == 0;
}

// An empty value removes the variable on Windows.
bool unset_environment_variable(const char* name) {
    return _wputenv_s(wide_of(name).c_str(), L"") == 0;
}

std::string home_directory() { return environment_variable("USERPROFILE").value_or(""); }

}  // namespace cli

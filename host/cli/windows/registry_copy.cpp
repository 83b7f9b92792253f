#include "host/cli/windows/registry_copy.h"

#include <algorithm>
#include <vector>

namespace cli {
namespace {

// The longest value name, value and sub-key name below `key`, in the units the enumerations
// count them in, each with room for its NUL.
struct key_limits {
    DWORD value_name_units = 0;
    DWORD value_bytes = 0;
    DWORD sub_key_name_units = 0;
};

LSTATUS query_limits(HKEY key, key_limits& limits) {
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr,
                                            &limits.sub_key_name_units, nullptr, nullptr,
                                            &limits.value_name_units, &limits.value_bytes,
                                            nullptr, nullptr);
    ++limits.value_name_units;
    ++limits.sub_key_name_units;
    return status;
}

// RegSetValueExW stores one more character of a string value whose size leaves out the NUL
// that follows it in the caller's buffer. The bytes after the data are no NUL here, so every
// value is stored with the size it was read with.
constexpr std::size_t guard_bytes = 2;

LSTATUS copy_values(HKEY from, HKEY to, const key_limits& limits) {
    std::vector<wchar_t> name(limits.value_name_units);
    std::vector<BYTE> data(limits.value_bytes + guard_bytes);
    for (DWORD index = 0;;) {
        DWORD name_units = static_cast<DWORD>(name.size());
        DWORD data_bytes = static_cast<DWORD>(data.size() - guard_bytes);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(from, index, name.data(), &name_units, nullptr, &type,
                                             data.data(), &data_bytes);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status == ERROR_MORE_DATA) {
            // The value grew since the key was measured: measure again and read it once more.
            key_limits now;
            if (const LSTATUS again = query_limits(from, now); again != ERROR_SUCCESS) return again;
            name.resize(std::max<std::size_t>(name.size() * 2, now.value_name_units));
            data.resize(std::max<std::size_t>(data.size() * 2, now.value_bytes + guard_bytes));
            continue;
        }
        if (status != ERROR_SUCCESS) return status;
        data[data_bytes] = data[data_bytes + 1] = 0xff;
        const LSTATUS written = RegSetValueExW(to, name.data(), 0, type, data.data(), data_bytes);
        if (written != ERROR_SUCCESS) return written;
        ++index;
    }
}

LSTATUS copy_sub_keys(HKEY from, HKEY to, const key_limits& limits) {
    // A key's name has at most 255 characters.
    std::vector<wchar_t> name(std::max<DWORD>(limits.sub_key_name_units, 256));
    for (DWORD index = 0;; ++index) {
        DWORD name_units = static_cast<DWORD>(name.size());
        const LSTATUS status = RegEnumKeyExW(from, index, name.data(), &name_units, nullptr,
                                             nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        opened_key source;
        if (const LSTATUS opened = RegOpenKeyExW(from, name.data(), 0, KEY_READ, source.out());
            opened != ERROR_SUCCESS)
            return opened;
        opened_key copy;
        if (const LSTATUS created =
                RegCreateKeyExW(to, name.data(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_READ | KEY_WRITE, nullptr, copy.out(), nullptr);
            created != ERROR_SUCCESS)
            return created;
        if (const LSTATUS copied = copy_key_tree(source.get(), copy.get());
            copied != ERROR_SUCCESS)
            return copied;
    }
}

}  // namespace

LSTATUS copy_key_tree(HKEY from, HKEY to) {
    key_limits limits;
    if (const LSTATUS status = query_limits(from, limits); status != ERROR_SUCCESS) return status;
    if (const LSTATUS status = copy_values(from, to, limits); status != ERROR_SUCCESS)
        return status;
    return copy_sub_keys(from, to, limits);
}

}  // namespace cli

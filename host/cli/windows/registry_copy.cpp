#include "host/cli/windows/registry_copy.h"

#include <algorithm>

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
    const LSTATUS status = RegQueryInfoKeyW(
        key, nullptr, nullptr, nullptr, nullptr, &limits.sub_key_name_units, nullptr, nullptr,
        &limits.value_name_units, &limits.value_bytes, nullptr, nullptr);
    ++limits.value_name_units;
    ++limits.sub_key_name_units;
    return status;
}

// RegSetValueExW stores one more character of a string value whose size leaves out the NUL
// that follows it in the caller's buffer. The bytes after the data are no NUL here, so every
// value is stored with the size it was read with.
constexpr std::size_t guard_bytes = 2;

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
        if (const LSTATUS copied = copy_key_tree(source.get(), copy.get()); copied != ERROR_SUCCESS)
            return copied;
    }
}

}  // namespace

std::string status_words(LSTATUS status) {
    switch (status) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_FILE_NOT_FOUND:
        return "it does not exist";
    default:
        return "status " + std::to_string(status);
    }
}

LSTATUS read_values(HKEY key, std::vector<stored_value>& values) {
    values.clear();
    key_limits limits;
    if (const LSTATUS status = query_limits(key, limits); status != ERROR_SUCCESS) return status;
    std::vector<wchar_t> name(limits.value_name_units);
    // Never empty: given no buffer, the enumeration tells a value's size instead of reading it.
    std::vector<BYTE> data(std::max<DWORD>(limits.value_bytes, 1));
    for (DWORD index = 0;;) {
        DWORD name_units = static_cast<DWORD>(name.size());
        DWORD data_bytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name.data(), &name_units, nullptr, &type,
                                             data.data(), &data_bytes);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status == ERROR_MORE_DATA) {
            // The value grew since the key was measured: measure again and read it once more.
            key_limits now;
            if (const LSTATUS again = query_limits(key, now); again != ERROR_SUCCESS) return again;
            name.resize(std::max<std::size_t>(name.size() * 2, now.value_name_units));
            data.resize(std::max<std::size_t>(data.size() * 2, now.value_bytes));
            continue;
        }
        if (status != ERROR_SUCCESS) return status;
        values.push_back({std::wstring(name.data(), name_units), type,
                          std::vector<BYTE>(data.begin(), data.begin() + data_bytes)});
        ++index;
    }
}

LSTATUS read_value(HKEY key, const std::wstring& name, std::optional<stored_value>& value) {
    value.reset();
    std::vector<BYTE> data(64);
    for (;;) {
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>(data.size());
        const LSTATUS status =
            RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (status == ERROR_MORE_DATA) {
            data.resize(std::max<std::size_t>(data.size() * 2, bytes));
            continue;
        }
        if (status != ERROR_SUCCESS) return status;
        data.resize(bytes);
        value = stored_value{name, type, std::move(data)};
        return ERROR_SUCCESS;
    }
}

LSTATUS write_value(HKEY key, const stored_value& value) {
    std::vector<BYTE> data(value.bytes);
    data.insert(data.end(), guard_bytes, 0xff);
    return RegSetValueExW(key, value.name.c_str(), 0, value.type, data.data(),
                          static_cast<DWORD>(value.bytes.size()));
}

LSTATUS copy_key_tree(HKEY from, HKEY to) {
    key_limits limits;
    if (const LSTATUS status = query_limits(from, limits); status != ERROR_SUCCESS) return status;
    std::vector<stored_value> values;
    if (const LSTATUS status = read_values(from, values); status != ERROR_SUCCESS) return status;
    for (const stored_value& value : values) {
        if (const LSTATUS status = write_value(to, value); status != ERROR_SUCCESS) return status;
    }
    return copy_sub_keys(from, to, limits);
}

}  // namespace cli

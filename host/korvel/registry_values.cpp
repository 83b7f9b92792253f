#include "host/korvel/registry_values.h"

#include "settings/multi_string.h"

namespace korvel {

int32_t read_dword(HKEY key, const char16_t* name, uint32_t& number) {
    uint32_t type = 0;
    uint32_t data = 0;
    uint32_t size = sizeof data;
    const int32_t status = platform::reg_query_value(key, name, &type, &data, &size);
    if (status == platform::status::more_data) return platform::status::invalid_data;
    if (status != platform::status::success) return status;
    if (type != platform::reg_dword || size != sizeof data) return platform::status::invalid_data;
    number = data;
    return platform::status::success;
}

int32_t write_dword(HKEY key, const char16_t* name, uint32_t number) {
    return platform::reg_set_value(key, name, platform::reg_dword, &number, sizeof number);
}

int32_t read_multi_string(HKEY key, const char16_t* name, heap_block<char16_t>& block) {
    // Another process may grow the value between the measure and the read: measure again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t type = 0;
        uint32_t size = 0;
        int32_t status = platform::reg_query_value(key, name, &type, nullptr, &size);
        if (status != platform::status::success && status != platform::status::more_data)
            return status;
        if (type != platform::reg_multi_sz) return platform::status::invalid_data;
        // Room for the bytes, rounded up to whole units, and two NULs that stay zero.
        const std::size_t units = (size + 1) / 2 + 2;
        heap_block<char16_t> fresh(
            static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t))));
        if (!fresh) return platform::status::no_memory;
        status = platform::reg_query_value(key, name, &type, fresh.get(), &size);
        if (status == platform::status::more_data) continue;
        if (status != platform::status::success) return status;
        if (type != platform::reg_multi_sz) return platform::status::invalid_data;
        block = std::move(fresh);
        return platform::status::success;
    }
    return platform::status::more_data;
}

int32_t write_multi_string(HKEY key, const char16_t* name,
                           const std::vector<std::u16string>& items) {
    const heap_block<char16_t> block = make_multi_string_block(items);
    if (!block) return platform::status::no_memory;
    return platform::reg_set_value(
        key, name, platform::reg_multi_sz, block.get(),
        static_cast<uint32_t>(multi_string_units(items) * sizeof(char16_t)));
}

}  // namespace korvel

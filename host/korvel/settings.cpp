// The cloud-scan settings: the product's defaults, and the record stored as values below the
// settings key, one per field, as the section's description (settings/section.h) gives them. The
// value names are this library's storage format: the record's field names, not the document's
// element names.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/korvel/registry_values.h"
#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "settings/record_release.h"
#include "settings/section.h"

namespace korvel {
namespace {

constexpr const char16_t* settings_key = u"software\\Halvex\\Orvane\\OV_CLOUDSCAN";
constexpr int32_t failed = 1;

using section::kind;

bool is_number(const section::element& element) {
    return element.what == kind::flag || element.what == kind::number || element.what == kind::word;
}
bool is_block(const section::element& element) {
    return element.what == kind::list || element.what == kind::paths;
}

// A name field up to its NUL; what is stored of it is at most the 260 characters a field holds
// with its NUL.
std::u16string name_of(const char16_t (&field)[trusted_source_name_units]) {
    std::u16string name = name_field_text(field);
    if (name.size() > trusted_source_name_units - 1) name.resize(trusted_source_name_units - 1);
    return name;
}

void put_name(char16_t (&field)[trusted_source_name_units], const std::u16string& name) {
    const std::size_t units = std::min(name.size(), trusted_source_name_units - 1);
    std::memcpy(field, name.data(), units * sizeof(char16_t));
}

// Trusted sources are stored as one REG_MULTI_SZ of display name, common name, display name, ...
// An entry with an empty name cannot be stored that way and is not a trusted source anyway.
std::vector<std::u16string> trusted_source_items(const cloudscan_settings& record) {
    std::vector<std::u16string> items;
    if (record.trusted_sources == nullptr) return items;
    for (uint32_t i = 0; i < record.trusted_source_count; ++i) {
        std::u16string display = name_of(record.trusted_sources[i].display_name);
        std::u16string common = name_of(record.trusted_sources[i].common_name);
        if (display.empty() || common.empty()) continue;
        items.push_back(std::move(display));
        items.push_back(std::move(common));
    }
    return items;
}

int32_t read_trusted_sources(HKEY key, cloudscan_settings& record) {
    heap_block<char16_t> block;
    const int32_t status = read_multi_string(key, section::trusted_sources_element().field, block);
    if (status != platform::status::success) return status;
    const std::vector<std::u16string> items = multi_string_items(block.get());
    const std::size_t count =
        items.size() / 2;  // a display name without its common name is dropped
    heap_block<trusted_source_entry> entries;
    if (count > 0) {
        entries.reset(static_cast<trusted_source_entry*>(
            platform::crt_calloc(count, sizeof(trusted_source_entry))));
        if (!entries) return platform::status::no_memory;
        for (std::size_t i = 0; i < count; ++i) {
            put_name(entries.get()[i].display_name, items[2 * i]);
            put_name(entries.get()[i].common_name, items[2 * i + 1]);
        }
    }
    platform::crt_free(record.trusted_sources);
    record.trusted_sources = entries.release();
    record.trusted_source_count = static_cast<uint32_t>(count);
    return platform::status::success;
}

// Keeps the first failure; a value that is simply not there is no failure.
void note(int32_t& result, int32_t status) {
    if (result == platform::status::success && status != platform::status::success &&
        status != platform::status::not_found)
        result = status;
}

int32_t fill_defaults(cloudscan_settings& record) {
    heap_block<char16_t> lists[std::size(section::elements)];
    for (std::size_t i = 0; i < std::size(section::elements); ++i) {
        if (!is_block(section::elements[i])) continue;
        lists[i] = make_multi_string_block(multi_string_items(section::elements[i].default_items));
        if (!lists[i]) return platform::status::no_memory;  // nothing changed yet
    }
    for (std::size_t i = 0; i < std::size(section::elements); ++i) {
        const section::element& element = section::elements[i];
        if (is_number(element)) record.*element.number = element.default_number;
        if (!is_block(element)) continue;
        platform::crt_free(record.*element.block);
        record.*element.block = lists[i].release();
    }
    platform::crt_free(record.trusted_sources);
    record.trusted_sources = nullptr;
    record.trusted_source_count = 0;
    return platform::status::success;
}

int32_t overlay_stored(cloudscan_settings& record) {
    HKEY opened = nullptr;
    const int32_t status = platform::reg_open_key(platform::local_machine_key(), settings_key,
                                                  platform::key_read, &opened);
    if (status == platform::status::not_found)
        return platform::status::success;  // nothing stored yet
    if (status != platform::status::success) return status;
    const unique_key key(opened);
    int32_t result = platform::status::success;
    for (const auto& element : section::elements) {
        if (is_number(element))
            note(result, read_dword(key.get(), element.field, record.*element.number));
        if (!is_block(element)) continue;
        heap_block<char16_t> block;
        const int32_t read = read_multi_string(key.get(), element.field, block);
        note(result, read);
        if (read != platform::status::success) continue;
        platform::crt_free(record.*element.block);
        record.*element.block = block.release();
    }
    note(result, read_trusted_sources(key.get(), record));
    return result;
}

// The current settings: what is stored below the settings key, over the defaults, so that a value
// never stored (a fresh registry, a partial import) reads as its default.
int32_t fill_current(cloudscan_settings& record) {
    const int32_t status = fill_defaults(record);
    if (status != platform::status::success) return status;
    return overlay_stored(record);
}

}  // namespace
}  // namespace korvel

using namespace korvel;

// Flag 1: the product's defaults. Flag 0: the current settings, the defaults where nothing is
// stored. Either way a block the record held is released when it is replaced.
extern "C" KORVEL_API int32_t cfg_get_cloudscan_settings(cloudscan_settings* record, uint8_t flag) {
    if (record == nullptr || flag > 1) return failed;
    try {
        return flag == 1 ? fill_defaults(*record) : fill_current(*record);
    } catch (...) {
        return failed;
    }
}

extern "C" KORVEL_API int32_t cfg_set_cloudscan_settings_to_key(HKEY key,
                                                                cloudscan_settings* record) {
    if (record == nullptr) return failed;
    try {
        int32_t result = platform::status::success;
        // Every value is attempted; the first failure is reported.
        auto keep = [&result](int32_t status) {
            if (result == platform::status::success) result = status;
        };
        for (const auto& element : section::elements) {
            if (is_number(element) && !element.stored_by_module)
                keep(write_dword(key, element.field, record->*element.number));
            if (is_block(element))
                keep(write_multi_string(key, element.field,
                                        multi_string_items(record->*element.block)));
        }
        keep(write_multi_string(key, section::trusted_sources_element().field,
                                trusted_source_items(*record)));
        return result;
    } catch (...) {
        return failed;
    }
}

extern "C" KORVEL_API void cfg_free_cloudscan_settings(cloudscan_settings* record) {
    if (record != nullptr) release_record_blocks(*record);
}

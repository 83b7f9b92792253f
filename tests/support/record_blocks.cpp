#include "tests/support/record_blocks.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"
#include "settings/multi_string.h"

namespace record_blocks {

char16_t* make_multi_string(const std::vector<std::u16string>& items) {
    return make_multi_string_block(items).release();
}

std::vector<std::u16string> read_multi_string(const char16_t* block) {
    return multi_string_items(block);
}

namespace {

void put_name(char16_t (&field)[trusted_source_name_units], const std::u16string& name) {
    std::memcpy(field, name.data(),
                std::min(name.size(), trusted_source_name_units) * sizeof(char16_t));
}

}  // namespace

trusted_source_entry* make_trusted_sources(
    const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    auto* array = static_cast<trusted_source_entry*>(
        platform::crt_calloc(entries.empty() ? 1 : entries.size(), sizeof(trusted_source_entry)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put_name(array[i].display_name, entries[i].first);
        put_name(array[i].common_name, entries[i].second);
    }
    return array;
}

}  // namespace record_blocks

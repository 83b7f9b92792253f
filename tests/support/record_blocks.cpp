#include "tests/support/record_blocks.h"

#include <cstring>

#include "platform/heap.h"

namespace record_blocks {

char16_t* make_multi_string(const std::vector<std::u16string>& items) {
    std::size_t units = 1;
    for (const auto& item : items) units += item.size() + 1;
    auto* block = static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    char16_t* next = block;
    for (const auto& item : items) {
        std::memcpy(next, item.data(), item.size() * sizeof(char16_t));
        next += item.size() + 1;
    }
    return block;
}

std::vector<std::u16string> read_multi_string(const char16_t* block) {
    std::vector<std::u16string> items;
    if (block == nullptr) return items;
    while (*block != u'\0') {
        items.emplace_back(block);
        block += items.back().size() + 1;
    }
    return items;
}

void release(cloudscan_settings& record) {
    platform::crt_free(record.trusted_sources);
    platform::crt_free(record.custom_extensions);
    platform::crt_free(record.files);
    platform::crt_free(record.folders);
    record.trusted_sources = nullptr;
    record.custom_extensions = record.files = record.folders = nullptr;
}

}  // namespace record_blocks

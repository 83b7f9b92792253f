#include "tests/support/record_blocks.h"

#include <cstring>

#include "platform/heap.h"
#include "settings/multi_string.h"

namespace record_blocks {

char16_t* make_multi_string(const std::vector<std::u16string>& items) {
    return make_multi_string_block(items).release();
}

std::vector<std::u16string> read_multi_string(const char16_t* block) { return multi_string_items(block); }

void release(cloudscan_settings& record) {
    platform::crt_free(record.trusted_sources);
    platform::crt_free(record.custom_extensions);
    platform::crt_free(record.files);
    platform::crt_free(record.folders);
    record.trusted_sources = nullptr;
    record.custom_extensions = record.files = record.folders = nullptr;
}

}  // namespace record_blocks

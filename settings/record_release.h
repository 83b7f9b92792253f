// Releasing what a settings record owns: the blocks its pointer fields refer to, all on the
// runtime heap shared with korvel.
#pragma once

#include "platform/heap.h"
#include "settings/record.h"
#include "settings/section.h"

// Frees every block the record's pointer fields refer to and leaves each field null, the
// trusted sources counted 0; the record's values stay, and it may be filled again. The lists are
// those the section's description names, so that a list added there is released too.
inline void release_record_blocks(cloudscan_settings& record) {
    for (const section::element& element : section::elements) {
        if (element.block == nullptr) continue;
        platform::crt_free(record.*element.block);
        record.*element.block = nullptr;
    }
    platform::crt_free(record.trusted_sources);
    record.trusted_sources = nullptr;
    record.trusted_source_count = 0;
}

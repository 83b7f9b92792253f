#include "host/cli/settings_snapshot.h"

#include <string>
#include <vector>

#include "host/cli/utf16.h"
#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "settings/section.h"
#include "settings/vocabulary.h"

namespace cli {
namespace {

// A null block is an empty list; the first empty string ends the list.
std::vector<std::string> items_of(const char16_t* block) {
    std::vector<std::string> items;
    for (const std::u16string& item : multi_string_items(block)) items.push_back(to_utf8(item));
    return items;
}

std::vector<trusted_source> sources_of(const cloudscan_settings& record) {
    std::vector<trusted_source> sources;
    if (record.trusted_sources == nullptr) return sources;
    for (uint32_t i = 0; i < record.trusted_source_count; ++i) {
        const trusted_source_entry& entry = record.trusted_sources[i];
        sources.push_back({to_utf8(name_field_text(entry.display_name)), to_utf8(name_field_text(entry.common_name))});
    }
    return sources;
}

setting setting_of(const section::element& element, const cloudscan_settings& record) {
    setting s;
    if (element.group != nullptr) s.group = element.group->utf8;
    s.name = element.name->utf8;
    switch (element.what) {
    case section::kind::flag:
    case section::kind::number:
    case section::kind::word:
        s.number = record.*element.number;
        s.coded = element.what == section::kind::word;
        if (const vocabulary::term* word = element.word_for(s.number)) s.meaning = word->utf8;
        break;
    case section::kind::list:
    case section::kind::paths:
        s.shape = setting::kind::list;
        s.items = items_of(record.*element.block);
        break;
    case section::kind::trusted_sources:
        s.shape = setting::kind::sources;
        s.sources = sources_of(record);
        break;
    }
    return s;
}

}  // namespace

settings_snapshot snapshot_of(const cloudscan_settings& record) {
    settings_snapshot snapshot;
    for (const section::element& element : section::elements) snapshot.push_back(setting_of(element, record));
    return snapshot;
}

std::optional<settings_snapshot> current_settings() {
    korvel_record record;
    if (cfg_get_cloudscan_settings(&record.get(), 0) != 0) return std::nullopt;
    return snapshot_of(record.get());
}

}  // namespace cli

#include "host/cli/settings_snapshot.h"

#include <string>
#include <vector>

#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "settings/section.h"
#include "settings/vocabulary.h"

namespace cli {
namespace {

// The items and, for comparing, the units they take: every item with its NUL.
void read_items(const char16_t* block, setting& s) {
    s.items = multi_string_views(block);
    if (s.items.empty()) return;
    const std::u16string_view last = s.items.back();
    s.stored =
        std::u16string_view(block, static_cast<std::size_t>(last.data() + last.size() + 1 - block));
}

void read_sources(const cloudscan_settings& record, setting& s) {
    if (record.trusted_sources == nullptr) return;
    s.sources.reserve(record.trusted_source_count);
    for (uint32_t i = 0; i < record.trusted_source_count; ++i) {
        const trusted_source_entry& entry = record.trusted_sources[i];
        s.sources.push_back(
            {name_field_view(entry.display_name), name_field_view(entry.common_name)});
    }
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
        read_items(record.*element.block, s);
        break;
    case section::kind::trusted_sources:
        s.shape = setting::kind::sources;
        read_sources(record, s);
        break;
    }
    return s;
}

}  // namespace

std::string setting::path() const {
    std::string out;
    out.reserve(group.size() + 1 + name.size());
    if (!group.empty()) out.append(group).append("/");
    return out.append(name);
}

settings_snapshot snapshot_of(const cloudscan_settings& record) {
    settings_snapshot snapshot;
    std::size_t units = 0;
    for (const section::element& element : section::elements) {
        setting s = setting_of(element, record);
        units += s.stored.size();
        for (const trusted_source& source : s.sources)
            units += source.display_name.size() + source.common_name.size();
        snapshot.settings_.push_back(std::move(s));
    }
    // One block for every text, reserved whole so that no view into it moves.
    std::vector<char16_t>& texts = snapshot.texts_;
    texts.reserve(units);
    const auto copy = [&texts](std::u16string_view text) {
        const std::size_t at = texts.size();
        texts.insert(texts.end(), text.begin(), text.end());
        return texts.data() + at;
    };
    for (setting& s : snapshot.settings_) {
        if (!s.stored.empty()) {
            const char16_t* old_block = s.stored.data();
            const char16_t* block = copy(s.stored);
            s.stored = {block, s.stored.size()};
            for (std::u16string_view& item : s.items)
                item = {block + (item.data() - old_block), item.size()};
        }
        for (trusted_source& source : s.sources) {
            source.display_name = {copy(source.display_name), source.display_name.size()};
            source.common_name = {copy(source.common_name), source.common_name.size()};
        }
    }
    return snapshot;
}

std::optional<settings_snapshot> current_settings() {
    korvel_record record;
    if (cfg_get_cloudscan_settings(&record.get(), 0) != 0) return std::nullopt;
    return snapshot_of(record.get());
}

}  // namespace cli

#include "host/cli/settings_snapshot.h"

#include <cstring>
#include <string_view>

#include "host/cli/utf16.h"
#include "module/korvel.h"
#include "settings/name_field.h"
#include "settings/vocabulary.h"

namespace cli {
namespace {

namespace v = vocabulary;

// `words`, for a coded value, gives the word of each number that has one.
setting number(const v::term* group, const v::term& name, uint32_t value,
               const char* (*words)(uint32_t) = nullptr) {
    setting s;
    if (group != nullptr) s.group = group->utf8;
    s.name = name.utf8;
    s.number = value;
    s.coded = words != nullptr;
    if (words != nullptr && words(value) != nullptr) s.meaning = words(value);
    return s;
}

const char* type_word(uint32_t type) {
    if (type == 0) return v::type_appliance.utf8;
    if (type == 1) return v::type_cloud.utf8;
    return nullptr;
}

const char* action_word(uint32_t action) {
    if (action == 1) return v::action_alert.utf8;
    if (action == 2) return v::action_quarantine.utf8;
    return nullptr;
}

const char* on_error_word(uint32_t on_error) {
    if (on_error == 0) return v::on_error_allow.utf8;
    if (on_error == 1) return v::on_error_block.utf8;
    return nullptr;
}

// A null block is an empty list; the first empty string ends the list.
setting list(const v::term& group, const v::term& name, const char16_t* block) {
    setting s;
    s.group = group.utf8;
    s.name = name.utf8;
    s.shape = setting::kind::list;
    for (const char16_t* item = block; item != nullptr && *item != u'\0';) {
        const std::u16string_view text(item);
        s.items.push_back(to_utf8(text));
        item += text.size() + 1;
    }
    return s;
}

std::string field_text(const char16_t (&field)[trusted_source_name_units]) {
    return to_utf8(name_field_text(field));
}

setting sources(const cloudscan_settings& record) {
    setting s;
    s.group = v::exceptions.utf8;
    s.name = v::trusted_sources.utf8;
    s.shape = setting::kind::sources;
    if (record.trusted_sources == nullptr) return s;
    for (uint32_t i = 0; i < record.trusted_source_count; ++i) {
        const trusted_source_entry& entry = record.trusted_sources[i];
        s.sources.push_back({field_text(entry.display_name), field_text(entry.common_name)});
    }
    return s;
}

}  // namespace

settings_snapshot snapshot_of(const cloudscan_settings& r) {
    return {
        number(nullptr, v::enabled, r.enabled),
        number(nullptr, v::notification_type, r.notification_type),
        number(nullptr, v::detect_level, r.detect_level),
        number(nullptr, v::type, r.type, type_word),
        number(nullptr, v::response_timeout, r.response_timeout),
        number(&v::when, v::executables_on_removable_media, r.executables_on_removable_media),
        number(&v::when, v::executables_on_mapped_nw_drives, r.executables_on_mapped_nw_drives),
        number(&v::when, v::web_downloads, r.web_downloads),
        number(&v::when, v::email_downloads, r.email_downloads),
        number(&v::remediation, v::action, r.action, action_word),
        number(&v::remediation, v::on_error, r.on_error, on_error_word),
        number(&v::submit_by_extensions, v::submit_by_extensions_enabled,
               r.submit_by_extensions_enabled),
        number(&v::submit_by_extensions, v::use_custom_extensions, r.use_custom_extensions),
        list(v::submit_by_extensions, v::custom_extensions, r.custom_extensions),
        number(&v::exceptions, v::exclude_files_from_trusted_sources,
               r.exclude_files_from_trusted_sources),
        sources(r),
        number(&v::exceptions, v::exclude_files_and_folders, r.exclude_files_and_folders),
        list(v::exceptions, v::folders, r.folders),
        list(v::exceptions, v::files, r.files),
    };
}

std::optional<settings_snapshot> current_settings() {
    korvel_record record;
    if (cfg_get_cloudscan_settings(&record.get(), 0) != 0) return std::nullopt;
    return snapshot_of(record.get());
}

}  // namespace cli

#include "export/section_writer.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>

#include "export/element_builders.h"
#include "export/wide_text.h"
#include "settings/korvel.h"
#include "settings/record.h"
#include "settings/vocabulary.h"

namespace {

// The record is filled by the host library and owns blocks from the shared heap; the library
// releases them on every way out of the writer.
class settings_snapshot {
public:
    settings_snapshot() {
        std::memset(&record_, 0, sizeof record_);
        // The product's defaults first, then the stored settings over them, on the same record.
        cfg_get_cloudscan_settings(&record_, 1);
        cfg_get_cloudscan_settings(&record_, 0);
    }
    ~settings_snapshot() { cfg_free_cloudscan_settings(&record_); }
    settings_snapshot(const settings_snapshot&) = delete;
    settings_snapshot& operator=(const settings_snapshot&) = delete;

    const cloudscan_settings& record() const { return record_; }

private:
    cloudscan_settings record_;
};

// A name field of an entry: up to its NUL, never past the field even when the NUL is missing.
std::u16string entry_text(const char16_t (&field)[trusted_source_name_units]) {
    std::size_t length = 0;
    while (length < trusted_source_name_units && field[length] != u'\0') ++length;
    return std::u16string(field, length);
}

// Group elements are built detached and appended only once they are complete. The parent takes
// the finished group over (LinkEndChild) rather than a deep copy of it: the document is the same,
// without cloning every leaf of a long list and holding both copies at once.
using group_element = std::unique_ptr<TiXmlElement>;

group_element new_group(const vocabulary::term& name) { return std::make_unique<TiXmlElement>(name.utf8); }

void append_group(TiXmlElement& parent, group_element group) { parent.LinkEndChild(group.release()); }

void add_when(TiXmlElement& section, const cloudscan_settings& record) {
    group_element when = new_group(vocabulary::when);
    add_number_element(when.get(), vocabulary::executables_on_removable_media.wide,
                       record.executables_on_removable_media);
    add_number_element(when.get(), vocabulary::executables_on_mapped_nw_drives.wide,
                       record.executables_on_mapped_nw_drives);
    add_number_element(when.get(), vocabulary::web_downloads.wide, record.web_downloads);
    add_number_element(when.get(), vocabulary::email_downloads.wide, record.email_downloads);
    append_group(section, std::move(when));
}

void add_remediation(TiXmlElement& section, const cloudscan_settings& record) {
    group_element remediation = new_group(vocabulary::remediation);
    add_text_element(remediation.get(), vocabulary::action.wide,
                     record.action == 1 ? vocabulary::action_alert.wide
                                        : vocabulary::action_quarantine.wide,
                     false);
    add_text_element(remediation.get(), vocabulary::on_error.wide,
                     record.on_error == 0 ? vocabulary::on_error_allow.wide
                                          : vocabulary::on_error_block.wide,
                     false);
    append_group(section, std::move(remediation));
}

void add_submit_by_extensions(TiXmlElement& section, const cloudscan_settings& record) {
    group_element submit = new_group(vocabulary::submit_by_extensions);
    add_number_element(submit.get(), vocabulary::submit_by_extensions_enabled.wide,
                       record.submit_by_extensions_enabled);
    add_number_element(submit.get(), vocabulary::use_custom_extensions.wide,
                       record.use_custom_extensions);
    const std::u16string extensions = join_multi_string(record.custom_extensions);
    add_text_element(submit.get(), vocabulary::custom_extensions.wide, extensions.c_str(), false);
    append_group(section, std::move(submit));
}

// Each entry's two names go through a builder of their own, as the items of a list do.
void add_trusted_sources(TiXmlElement& exceptions, const cloudscan_settings& record) {
    group_element sources = new_group(vocabulary::trusted_sources);
    list_item_builder display_names(vocabulary::display_name.wide);
    list_item_builder common_names(vocabulary::common_name.wide);
    for (uint32_t index = 0; index < record.trusted_source_count; ++index) {
        const trusted_source_entry& entry = record.trusted_sources[index];
        group_element source = new_group(vocabulary::trusted_source);
        display_names.add(source.get(), entry_text(entry.display_name).c_str(), true);
        group_element certificate = new_group(vocabulary::signing_cert);
        common_names.add(certificate.get(), entry_text(entry.common_name).c_str(), true);
        append_group(*source, std::move(certificate));
        append_group(*sources, std::move(source));
    }
    append_group(exceptions, std::move(sources));
}

// One child per item in stored order; an empty list still gets one child with an empty CDATA
// section.
void add_path_list(TiXmlElement& exceptions, const vocabulary::term& group_name,
                   const vocabulary::term& item_name, const char16_t* list) {
    group_element group = new_group(group_name);
    if (list == nullptr || *list == u'\0') {
        add_text_element(group.get(), item_name.wide, u"", true);
    } else {
        list_item_builder items(item_name.wide);
        for (const char16_t* item = list; *item != u'\0'; item += std::char_traits<char16_t>::length(item) + 1)
            items.add(group.get(), item, true);
    }
    append_group(exceptions, std::move(group));
}

void add_exceptions(TiXmlElement& section, const cloudscan_settings& record) {
    group_element exceptions = new_group(vocabulary::exceptions);
    add_number_element(exceptions.get(), vocabulary::exclude_files_from_trusted_sources.wide,
                       record.exclude_files_from_trusted_sources);
    add_trusted_sources(*exceptions, record);
    add_number_element(exceptions.get(), vocabulary::exclude_files_and_folders.wide,
                       record.exclude_files_and_folders);
    add_path_list(*exceptions, vocabulary::folders, vocabulary::folder, record.folders);
    add_path_list(*exceptions, vocabulary::files, vocabulary::file, record.files);
    append_group(section, std::move(exceptions));
}

}  // namespace

void write_cloudscan_section(TiXmlElement* section) {
    if (section == nullptr) return;
    const settings_snapshot snapshot;
    const cloudscan_settings& record = snapshot.record();

    add_number_element(section, vocabulary::enabled.wide, record.enabled);
    add_number_element(section, vocabulary::detect_level.wide, record.detect_level);
    add_text_element(section, vocabulary::type.wide,
                     record.type == 0 ? vocabulary::type_appliance.wide : vocabulary::type_cloud.wide,
                     false);
    const std::u16string timeout = format_wide_string(u"%u", record.response_timeout);
    add_response_timeout_element(section, timeout.c_str());
    add_when(*section, record);
    add_remediation(*section, record);
    add_submit_by_extensions(*section, record);
    add_exceptions(*section, record);
}

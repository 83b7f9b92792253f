#include "export/section_writer.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "export/element_builders.h"
#include "export/wide_text.h"
#include "module/korvel.h"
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

// Group elements are built detached, completed, and appended as a deep copy; the detached
// element is destroyed when it goes out of scope.
void append_group(TiXmlElement& parent, const TiXmlElement& group) { parent.InsertEndChild(group); }

void add_when(TiXmlElement& section, const cloudscan_settings& record) {
    TiXmlElement when(vocabulary::when.utf8);
    add_number_element(&when, vocabulary::executables_on_removable_media.wide,
                       record.executables_on_removable_media);
    add_number_element(&when, vocabulary::executables_on_mapped_nw_drives.wide,
                       record.executables_on_mapped_nw_drives);
    add_number_element(&when, vocabulary::web_downloads.wide, record.web_downloads);
    add_number_element(&when, vocabulary::email_downloads.wide, record.email_downloads);
    append_group(section, when);
}

void add_remediation(TiXmlElement& section, const cloudscan_settings& record) {
    TiXmlElement remediation(vocabulary::remediation.utf8);
    add_text_element(&remediation, vocabulary::action.wide,
                     record.action == 1 ? vocabulary::action_alert.wide
                                        : vocabulary::action_quarantine.wide,
                     false);
    add_text_element(&remediation, vocabulary::on_error.wide,
                     record.on_error == 0 ? vocabulary::on_error_allow.wide
                                          : vocabulary::on_error_block.wide,
                     false);
    append_group(section, remediation);
}

void add_submit_by_extensions(TiXmlElement& section, const cloudscan_settings& record) {
    TiXmlElement submit(vocabulary::submit_by_extensions.utf8);
    add_number_element(&submit, vocabulary::submit_by_extensions_enabled.wide,
                       record.submit_by_extensions_enabled);
    add_number_element(&submit, vocabulary::use_custom_extensions.wide,
                       record.use_custom_extensions);
    const std::u16string extensions = join_multi_string(record.custom_extensions);
    add_text_element(&submit, vocabulary::custom_extensions.wide, extensions.c_str(), false);
    append_group(section, submit);
}

void add_trusted_sources(TiXmlElement& exceptions, const cloudscan_settings& record) {
    TiXmlElement sources(vocabulary::trusted_sources.utf8);
    for (uint32_t index = 0; index < record.trusted_source_count; ++index) {
        const trusted_source_entry& entry = record.trusted_sources[index];
        TiXmlElement source(vocabulary::trusted_source.utf8);
        add_text_element(&source, vocabulary::display_name.wide,
                         entry_text(entry.display_name).c_str(), true);
        TiXmlElement certificate(vocabulary::signing_cert.utf8);
        add_text_element(&certificate, vocabulary::common_name.wide,
                         entry_text(entry.common_name).c_str(), true);
        append_group(source, certificate);
        append_group(sources, source);
    }
    append_group(exceptions, sources);
}

// One child per item in stored order; an empty list still gets one child with an empty CDATA
// section.
void add_path_list(TiXmlElement& exceptions, const vocabulary::term& group_name,
                   const vocabulary::term& item_name, const char16_t* list) {
    TiXmlElement group(group_name.utf8);
    if (list == nullptr || *list == u'\0') {
        add_text_element(&group, item_name.wide, u"", true);
    } else {
        for (const char16_t* item = list; *item != u'\0'; item += std::char_traits<char16_t>::length(item) + 1) {
            add_text_element(&group, item_name.wide, item, true);
        }
    }
    append_group(exceptions, group);
}

void add_exceptions(TiXmlElement& section, const cloudscan_settings& record) {
    TiXmlElement exceptions(vocabulary::exceptions.utf8);
    add_number_element(&exceptions, vocabulary::exclude_files_from_trusted_sources.wide,
                       record.exclude_files_from_trusted_sources);
    add_trusted_sources(exceptions, record);
    add_number_element(&exceptions, vocabulary::exclude_files_and_folders.wide,
                       record.exclude_files_and_folders);
    add_path_list(exceptions, vocabulary::folders, vocabulary::folder, record.folders);
    add_path_list(exceptions, vocabulary::files, vocabulary::file, record.files);
    append_group(section, exceptions);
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

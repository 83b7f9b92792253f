// The configuration document's vocabulary: every element name and value word the module reads or
// writes, spelt once. Export and import both use these names.
#pragma once

namespace vocabulary {

// Each term in the two encodings the module needs: UTF-8 for the XML library, UTF-16 for the
// settings. The macro spells each text once.
struct term {
    const char* utf8;
    const char16_t* wide;
};

#define VOCABULARY_TERM(id, text) \
    inline constexpr term id { text, u"" text }

// Document level
VOCABULARY_TERM(root, "orvane_configuration");
VOCABULARY_TERM(version_primary, "orvane_version");
VOCABULARY_TERM(version_secondary, "version");
VOCABULARY_TERM(section, "cloudscan");
// The legacy placement: root / antivirus / real_time_protection / cloudscan
VOCABULARY_TERM(legacy_antivirus, "antivirus");
VOCABULARY_TERM(legacy_real_time_protection, "real_time_protection");
// Documents whose version sorts before this text may carry the section at the legacy place.
VOCABULARY_TERM(legacy_version_bound, "5.5.0");

// The section's elements, in the order export writes them
VOCABULARY_TERM(enabled, "enabled");
VOCABULARY_TERM(notification_type, "notification_type");  // read, never written
VOCABULARY_TERM(detect_level, "detect_level");
VOCABULARY_TERM(type, "type");
VOCABULARY_TERM(response_timeout, "response_timeout");
VOCABULARY_TERM(when, "when");
VOCABULARY_TERM(executables_on_removable_media, "executables_on_removable_media");
VOCABULARY_TERM(executables_on_mapped_nw_drives, "executables_on_mapped_nw_drives");
VOCABULARY_TERM(web_downloads, "web_downloads");
VOCABULARY_TERM(email_downloads, "email_downloads");
VOCABULARY_TERM(remediation, "remediation");
VOCABULARY_TERM(action, "action");
VOCABULARY_TERM(on_error, "on_error");
VOCABULARY_TERM(submit_by_extensions, "submit_by_extensions");
VOCABULARY_TERM(submit_by_extensions_enabled, "enabled");
VOCABULARY_TERM(use_custom_extensions, "use_custom_extensions");
VOCABULARY_TERM(custom_extensions, "custom_extensions");
VOCABULARY_TERM(exceptions, "exceptions");
VOCABULARY_TERM(exclude_files_from_trusted_sources, "exclude_files_from_trusted_sources");
VOCABULARY_TERM(trusted_sources, "trusted_sources");
VOCABULARY_TERM(trusted_source, "trusted_source");
VOCABULARY_TERM(display_name, "display_name");
VOCABULARY_TERM(signing_cert, "signing_cert");
VOCABULARY_TERM(common_name, "common_name");
VOCABULARY_TERM(exclude_files_and_folders, "exclude_files_and_folders");
VOCABULARY_TERM(folders, "folders");
VOCABULARY_TERM(folder, "folder");
VOCABULARY_TERM(files, "files");
VOCABULARY_TERM(file, "file");

// Value words
VOCABULARY_TERM(type_appliance, "appliance");      // type 0
VOCABULARY_TERM(type_cloud, "cloud");              // type 1
VOCABULARY_TERM(action_alert, "alert");            // action 1
VOCABULARY_TERM(action_quarantine, "quarantine");  // action 2
VOCABULARY_TERM(on_error_allow, "allow");          // on_error 0
VOCABULARY_TERM(on_error_block, "block");          // on_error 1

// Separator of the comma form of a list
inline constexpr char16_t list_separator = u',';

#undef VOCABULARY_TERM

}  // namespace vocabulary

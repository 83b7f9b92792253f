// The import operation (import/import_driver.h).
#include "import/import_driver.h"

#include <tinyxml.h>

#include <initializer_list>
#include <memory>

#include "import/element_text.h"
#include "import/registry_commit.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"
#include "platform/codepage.h"
#include "settings/config_document.h"
#include "settings/vocabulary.h"

std::string document_version;

namespace {

constexpr char16_t parse_failure_format[] = u"Failed to parse config file (%s)\n";

// Follows names level by level from the document, the first node of each name whatever its kind;
// the last level must be an element.
const TiXmlElement* element_at(const TiXmlNode& document, std::initializer_list<const char*> names) {
    const TiXmlNode* node = &document;
    for (const char* name : names) {
        node = node->FirstChild(name);
        if (node == nullptr) return nullptr;
    }
    return node->ToElement();
}

// GetText: the first child node's value when that child is text; nothing otherwise.
const char* version_text(const TiXmlDocument& document, const char* name) {
    const TiXmlElement* element = element_at(document, {vocabulary::root.utf8, name});
    return element != nullptr ? element->GetText() : nullptr;
}

// Byte by byte as unsigned values, through the bound's terminating zero; the end of the version
// counts as a zero byte. A plain text order, not a numeric one.
bool older_than_bound(const std::string& version) {
    const char* bound = vocabulary::legacy_version_bound.utf8;
    for (std::size_t i = 0;; ++i) {
        const auto mine = i < version.size() ? static_cast<unsigned char>(version[i]) : 0u;
        const auto theirs = static_cast<unsigned char>(bound[i]);
        if (mine != theirs) return mine < theirs;
        if (theirs == 0) return false;
    }
}

int parse_failure(const char16_t* config_path) {
    log_debug_fmt(module_log_handle(), parse_failure_format, config_path);
    return -1;
}

}  // namespace

int import_from_config_file(const char16_t* config_path) {
    // The import takes a path of any length; one with no exact ANSI form is never opened under
    // some other name.
    platform::heap_block<char> path;
    if (!platform::ansi_path(config_path, 0, path)) return parse_failure(config_path);
    TiXmlDocument document(path != nullptr ? path.get() : "");
    path.reset();

    if (!load_config_document(document)) return parse_failure(config_path);

    const char* version = version_text(document, vocabulary::version_primary.utf8);
    if (version == nullptr) version = version_text(document, vocabulary::version_secondary.utf8);
    if (version != nullptr) document_version = version;
    const bool older = older_than_bound(document_version);

    const TiXmlElement* section = element_at(document, {vocabulary::root.utf8, vocabulary::section.utf8});
    if (section == nullptr && older)
        section = element_at(document, {vocabulary::root.utf8, vocabulary::legacy_antivirus.utf8,
                                        vocabulary::legacy_real_time_protection.utf8, vocabulary::section.utf8});
    if (section == nullptr) return 0;

    return commit_cloudscan_section(*section);
}

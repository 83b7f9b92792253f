#include "import/section_location.h"

#include <tinyxml.h>

#include "import/element_lookup.h"
#include "settings/vocabulary.h"

namespace {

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

}  // namespace

section_location locate_cloudscan_section(const TiXmlDocument& document, std::string& version) {
    const char* text = version_text(document, vocabulary::version_primary.utf8);
    if (text == nullptr) text = version_text(document, vocabulary::version_secondary.utf8);
    if (text != nullptr) version = text;

    section_location location;
    location.older_than_bound = older_than_bound(version);
    location.section = element_at(document, {vocabulary::root.utf8, vocabulary::section.utf8});
    if (location.section == nullptr && location.older_than_bound) {
        location.section = element_at(
            document, {vocabulary::root.utf8, vocabulary::legacy_antivirus.utf8,
                       vocabulary::legacy_real_time_protection.utf8, vocabulary::section.utf8});
        location.at_legacy_place = location.section != nullptr;
    }
    return location;
}

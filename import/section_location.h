// Where a document keeps its section: by the version it is judged by, directly under the root or,
// in documents older than the legacy bound, at the legacy place as well.
#pragma once

#include <string>

class TiXmlDocument;
class TiXmlElement;

struct section_location {
    const TiXmlElement* section = nullptr;  // null: the import reads no section
    bool at_legacy_place = false;           // found below antivirus / real_time_protection
    bool older_than_bound = false;          // the version sorts before the legacy bound
};

// `version` is the version text remembered from earlier imports; a document that has a version
// text replaces it, byte for byte, and is judged by it. A document without one is judged by the
// remembered text.
section_location locate_cloudscan_section(const TiXmlDocument& document, std::string& version);

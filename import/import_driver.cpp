// The import operation (import/import_driver.h).
#include "import/import_driver.h"

#include <tinyxml.h>

#include "document/config_document.h"
#include "import/registry_commit.h"
#include "import/section_location.h"
#include "platform/codepage.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"

std::string document_version;

namespace {

constexpr char16_t parse_failure_format[] = u"Failed to parse config file (%s)\n";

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

    const load_result loaded = load_config_document(document);
    if (!loaded) return parse_failure(config_path);

    const section_location location = locate_cloudscan_section(document, document_version);
    if (location.section == nullptr) return 0;
    return commit_cloudscan_section(*location.section, loaded.text_bytes);
}

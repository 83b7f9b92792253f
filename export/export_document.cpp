// The export operation (export/export_document.h).
#include "export/export_document.h"

#include <tinyxml.h>

#include <cstring>

#include "export/section_writer.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "settings/config_document.h"
#include "settings/reload_check.h"
#include "settings/vocabulary.h"

namespace {

// The ANSI path buffer: 260 usable bytes and a NUL that is always there.
constexpr int path_buffer_bytes = 261;

constexpr char16_t load_failed[] = u"Cannot load file\n";
constexpr char16_t save_failed[] = u"Failed to create config file (%s)\n";

}  // namespace

int export_to_config_file(const char16_t* config_path) {
    char path[path_buffer_bytes] = {};
    bool inexact = false;
    const int converted = platform::wide_to_multibyte(platform::code_page::ansi, config_path, -1,
                                                      path, path_buffer_bytes, &inexact);
    path[path_buffer_bytes - 1] = '\0';
    // A path that does not fit, or has no exact ANSI form, would name another file: nothing is
    // loaded, so it fails as a load does.
    if (converted == 0 || inexact) {
        log_debug(module_log_handle(), load_failed);
        return -1;
    }

    TiXmlDocument document(path);
    platform::loaded_file origin;  // the file loaded: the save replaces it and no other
    if (!load_config_document(document, origin)) {
        log_debug(module_log_handle(), load_failed);
        return -1;
    }
    // A document without a root (only a declaration or comments) has nowhere to put the section;
    // the file is left as it is.
    TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        log_debug(module_log_handle(), load_failed);
        return -1;
    }

    // Only the first direct child named cloudscan goes; a legacy-placed section stays.
    for (TiXmlNode* child = root->IterateChildren(nullptr); child != nullptr;
         child = root->IterateChildren(child)) {
        if (std::strcmp(child->Value(), vocabulary::section.utf8) == 0) {
            root->RemoveChild(child);
            break;
        }
    }

    // The rest of the document must survive being printed, or the save would leave a file that no
    // longer loads; the section added below is the module's own and always does. Checked before
    // the section is built, so the check's cost does not grow with the settings.
    if (!survives_saving(document)) {
        log_debug_fmt(module_log_handle(), save_failed, config_path);
        return -1;
    }

    {
        const TiXmlElement fresh_section(vocabulary::section.utf8);
        TiXmlNode* inserted = root->InsertEndChild(fresh_section);
        TiXmlElement* section = inserted != nullptr ? inserted->ToElement() : nullptr;
        if (section != nullptr) write_cloudscan_section(section);
    }

    if (!save_config_document(document, origin)) {
        log_debug_fmt(module_log_handle(), save_failed, config_path);
        return -1;
    }
    return 0;
}

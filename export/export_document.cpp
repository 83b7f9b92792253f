// The export operation (export/export_document.h).
#include "export/export_document.h"

#include <tinyxml.h>

#include <cstring>

#include "document/config_document.h"
#include "export/reload_check.h"
#include "export/section_writer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"
#include "settings/vocabulary.h"

namespace {

constexpr char16_t load_failed[] = u"Cannot load file\n";
constexpr char16_t save_failed[] = u"Failed to create config file (%s)\n";

int load_failure() {
    log_debug(module_log_handle(), load_failed);
    return -1;
}

int save_failure(const char16_t* config_path) {
    log_debug_fmt(module_log_handle(), save_failed, config_path);
    return -1;
}

// Only the first direct child named cloudscan goes; a legacy-placed section stays.
void remove_first_section(TiXmlElement& root) {
    for (TiXmlNode* child = root.IterateChildren(nullptr); child != nullptr;
         child = root.IterateChildren(child)) {
        if (std::strcmp(child->Value(), vocabulary::section.utf8) == 0) {
            root.RemoveChild(child);
            return;
        }
    }
}

// A new section, the root's last child, filled from the current settings.
void append_fresh_section(TiXmlElement& root) {
    const TiXmlElement fresh_section(vocabulary::section.utf8);
    TiXmlNode* inserted = root.InsertEndChild(fresh_section);
    TiXmlElement* section = inserted != nullptr ? inserted->ToElement() : nullptr;
    if (section != nullptr) write_cloudscan_section(section);
}

// The export's steps before it builds the section: the path, the load, the root, and whether the
// rest of the document survives being printed. On none, `document` holds the loaded document
// without its first section and `origin` the file it came from.
export_refusal prepare(const char16_t* config_path, TiXmlDocument& document,
                       platform::loaded_file& origin, bool with_positions) {
    export_refusal refusal;
    // A path that does not fit, or has no exact ANSI form, would name another file: nothing is
    // loaded, so it fails as a load does.
    platform::heap_block<char> path;
    if (!platform::ansi_path(config_path, export_path_byte_limit, path, &refusal.path,
                             &refusal.path_bytes)) {
        refusal.at = export_refusal::step::path;
        return refusal;
    }
    document.SetValue(path != nullptr ? path.get() : "");
    path.reset();

    refusal.load = with_positions ? load_config_document_with_positions(document, origin)
                                  : load_config_document(document, origin);
    if (!refusal.load) {
        refusal.at = export_refusal::step::load;
        return refusal;
    }
    // A document without a root (only a declaration or comments) has nowhere to put the section;
    // the file is left as it is.
    TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        refusal.at = export_refusal::step::no_root;
        return refusal;
    }
    remove_first_section(*root);
    // The rest of the document must survive being printed, or the save would leave a file that no
    // longer loads; the section added after is the module's own and always does. Checked before
    // the section is built, so the check's cost does not grow with the settings.
    if (!survives_saving(document)) refusal.at = export_refusal::step::reprint;
    return refusal;
}

}  // namespace

int export_to_config_file(const char16_t* config_path) {
    TiXmlDocument document;
    platform::loaded_file origin;  // the file loaded: the save replaces it and no other
    const export_refusal refusal = prepare(config_path, document, origin, false);
    if (refusal.at == export_refusal::step::reprint) return save_failure(config_path);
    if (refusal) return load_failure();
    append_fresh_section(*document.RootElement());

    if (!save_config_document(document, origin)) return save_failure(config_path);
    return 0;
}

export_refusal export_refusal_of(const char16_t* config_path) {
    TiXmlDocument document;
    platform::loaded_file origin;
    export_refusal refusal = prepare(config_path, document, origin, true);
    if (refusal) return refusal;
    refusal.replace = origin.check_replacement();
    if (refusal.replace) refusal.at = export_refusal::step::replace;
    return refusal;
}

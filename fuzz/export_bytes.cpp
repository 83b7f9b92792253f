// Arbitrary bytes as the configuration file of an export. Whatever they hold: the call returns 0
// or -1; on -1 the file is left byte for byte with the load's one message logged; on 0 nothing is
// logged and the saved file loads again with the new section as the root's last child.
#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "document/document_limits.h"
#include "export/export_document.h"
#include "fuzz/support/fuzz_support.h"
#include "settings/log_handle.h"
#include "tests/hardening/support/settings_model.h"
#include "tests/support/korvel_double.h"

using fuzz_support::require;

namespace {

const hardening::settings_value& current_settings() {
    static const hardening::settings_value value = [] {
        hardening::settings_value v;
        v.scalars.enabled = 1;
        v.scalars.detect_level = 3;
        v.scalars.type = 1;
        v.scalars.action = 2;
        v.custom_extensions = {u"exe", u"a&b<c"};
        v.files = {u"C:\\a]]>b.txt", u"C:\\x\r\ny"};
        v.folders = {u"C:\\Data\\"};
        v.trusted_sources = {{u"Vendor", u"CN=Vendor"}};
        return v;
    }();
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::scratch_file("export.xml");
    static const std::u16string wide_path = fuzz_support::wide(path);
    const std::string original(reinterpret_cast<const char*>(data), size);
    fuzz_support::write_file(path, data, size);
    korvel_double::reset();
    korvel_double::current().fill = [](cloudscan_settings& record, uint8_t flag) {
        if (flag == 0) hardening::fill_record(current_settings(), record);
    };

    // The operation itself, in a frame of its own: the entry point folds every status to 0 or -1,
    // so only the operation's own status can show one that is neither.
    open_module_log();
    const int status = export_to_config_file(wide_path.c_str());
    close_module_log();

    require(status == 0 || status == -1, "the export returns 0 or -1");
    const auto& state = korvel_double::current();
    const std::string saved = fuzz_support::read_file(path);
    if (status == -1) {
        require(saved == original, "a failed export leaves the file byte for byte");
        // A document that does not load, or that would not load again once printed.
        const bool logged_once =
            state.log_lines.size() == 1 &&
            (state.log_lines[0] == u"Cannot load file\n" ||
             state.log_lines[0] == u"Failed to create config file (" + wide_path + u")\n");
        require(logged_once, "a failed export logs its one message");
        return 0;
    }
    require(state.log_lines.empty(), "a successful export logs nothing");
    // The saved file must stay loadable: a configuration the next import cannot read is lost.
    require(within_document_limits(saved), "the saved file stays within the document limits");
    TiXmlDocument reloaded;
    reloaded.Parse((saved + std::string(8, '\0')).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* root = reloaded.Error() ? nullptr : reloaded.RootElement();
    require(root != nullptr, "the saved file loads again, with a root", saved);
    const TiXmlNode* last = root->LastChild();
    const bool section_last = last != nullptr && last->ToElement() != nullptr &&
                              std::strcmp(last->Value(), "cloudscan") == 0;
    require(section_last, "the section is the root's last child", saved);
    return 0;
}

// Arbitrary bytes as the configuration file of an import. Whatever they hold: the call returns 0
// or -1, never writes the file, logs exactly its one message on failure and nothing otherwise,
// and whatever it stores keeps the record's invariants.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "import/import_driver.h"
#include "settings/log_handle.h"
#include "tests/hardening/support/settings_model.h"
#include "tests/support/korvel_double.h"

using fuzz_support::require;

namespace {

// Loaded settings with valid word fields, so every stored value must be one of the valid ones.
const hardening::settings_value& loaded() {
    static const hardening::settings_value value = [] {
        hardening::settings_value v;
        auto* bytes = reinterpret_cast<uint8_t*>(&v.scalars);
        for (std::size_t i = 0; i < sizeof v.scalars; ++i)
            bytes[i] = static_cast<uint8_t>(0x5A ^ (i * 13));
        v.scalars.trusted_sources = nullptr;
        v.scalars.custom_extensions = v.scalars.files = v.scalars.folders = nullptr;
        v.scalars.type = 1;
        v.scalars.action = 2;
        v.scalars.on_error = 1;
        v.scalars.notification_type = 2;
        v.custom_extensions = {u"exe", u"dll"};
        v.files = {u"C:\\a.txt"};
        v.folders = {u"C:\\Data\\"};
        v.trusted_sources = {{u"Vendor", u"CN=Vendor"}};
        return v;
    }();
    return value;
}

void check_paths(const std::vector<std::u16string>& paths, const char* list) {
    require(std::is_sorted(paths.begin(), paths.end()) &&
                std::adjacent_find(paths.begin(), paths.end()) == paths.end(),
            "stored paths are ascending and distinct", list);
    for (const auto& path : paths) {
        std::u16string again;
        require(hardening::accepted_form(path, again) && again == path,
                "every stored path is one the import accepts", list);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::scratch_file("import.xml");
    static const std::u16string wide_path = fuzz_support::wide(path);
    fuzz_support::write_file(path, data, size);
    korvel_double::reset();
    korvel_double::current().fill = [](cloudscan_settings& record, uint8_t) {
        hardening::fill_record(loaded(), record);
    };

    // The operation itself, in a frame of its own: the entry point folds every status to 0 or -1,
    // so only the operation's own status can show one that is neither.
    open_module_log();
    const int status = import_from_config_file(wide_path.c_str());
    close_module_log();

    require(status == 0 || status == -1, "the import returns 0 or -1");
    require(fuzz_support::read_file(path) == std::string(reinterpret_cast<const char*>(data), size),
            "the import never writes its file");
    const auto& state = korvel_double::current();
    if (status == -1) {
        require(state.log_lines.size() == 1 &&
                    state.log_lines[0] == u"Failed to parse config file (" + wide_path + u")\n",
                "a failed import logs its one message");
        require(state.stored.empty(), "a failed import stores nothing");
        return 0;
    }
    require(state.log_lines.empty(), "a successful import logs nothing");
    require(state.stored.size() <= 1, "an import stores at most once");
    if (state.stored.empty()) return 0;
    const hardening::settings_value stored = hardening::from_stored(state.stored[0]);
    const cloudscan_settings& record = stored.scalars;
    require(record.type <= 1 && (record.action == 1 || record.action == 2) &&
                record.on_error <= 1 && record.notification_type <= 2,
            "word fields hold only their values");
    for (const auto& [display, common] : stored.trusted_sources)
        require(
            !display.empty() && !common.empty() && display.size() <= 260 && common.size() <= 260,
            "trusted sources have both names, each at most 260 code units");
    for (const auto& extension : stored.custom_extensions)
        require(!extension.empty() && extension.find(u',') == std::u16string::npos,
                "extensions are non-empty and hold no comma");
    check_paths(stored.files, "files");
    check_paths(stored.folders, "folders");
    return 0;
}

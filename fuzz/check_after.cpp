// Arbitrary bytes as a document that `cloudscan-config check` explains and the import then
// imports, both from the same settings, on the real korvel and the registry stand-in (a dry run,
// abandoned after each input): whatever check says a setting becomes ("after") is what the import
// stores, and check finds an error exactly when the import refuses the document.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "host/cli/check_report.h"
#include "host/cli/document_check.h"
#include "host/cli/registry_file.h"
#include "host/cli/settings_snapshot.h"
#include "host/cli/utf16.h"
#include "import/import_driver.h"
#include "settings/log_handle.h"

using fuzz_support::require;

namespace {

const cli::setting* named(const cli::settings_snapshot& settings, const char* path) {
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [path](const cli::setting& s) { return s.path() == path; });
    return found != settings.end() ? &*found : nullptr;
}

std::string described(const cli::finding_list& findings, const cli::finding_list::entry& f) {
    return std::string(findings.rule(f)) + ": " + cli::finding_message(f);
}

// What the finding says the import makes of its setting, against what the import stored. A
// dropped item (no "after") says nothing of the list it is missing from.
void require_stored(const cli::finding_list& findings, const cli::finding_list::entry& f,
                    const cli::setting& stored) {
    using shape = cli::finding_list::value::kind;
    const cli::finding_list::value after = f.after();
    std::string scratch;
    switch (after.shape()) {
    case shape::absent:
    case shape::none:
        return;
    case shape::number:
        require(stored.shape == cli::setting::kind::number && stored.number == after.number(),
                "check's number is the one the import stores", described(findings, f));
        return;
    case shape::text:  // a kept path: one item of the stored list
    case shape::extension:
        require(std::any_of(stored.items.begin(), stored.items.end(),
                            [&](std::u16string_view item) {
                                return cli::to_utf8(item) == f.text_of(after, scratch);
                            }),
                "check's kept path is in the list the import stores", described(findings, f));
        return;
    case shape::list:
        if (stored.shape == cli::setting::kind::sources) {
            const std::vector<std::string>& names = after.items();
            require(names.size() == 2 &&
                        std::any_of(stored.sources.begin(), stored.sources.end(),
                                    [&](const cli::trusted_source& source) {
                                        return cli::to_utf8(source.display_name) == names[0] &&
                                               cli::to_utf8(source.common_name) == names[1];
                                    }),
                    "check's kept trusted source is among those the import stores",
                    described(findings, f));
        } else {
            std::vector<std::string> items;
            for (std::u16string_view item : stored.items) items.push_back(cli::to_utf8(item));
            require(after.items() == items, "check's list is the one the import stores",
                    described(findings, f));
        }
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::scratch_file("check-after.xml");
    static const std::u16string wide_path = fuzz_support::wide(path);
    fuzz_support::write_file(path, data, size);

    std::string error;
    const std::unique_ptr<cli::registry_transaction> transaction =
        cli::registry_transaction::begin(cli::registry_transaction::kind::dry_run, 0, error);
    require(transaction != nullptr, "the registry stand-in opens a dry run", error);
    // As the command does: the starting point taken first, the check run once the import is done.
    const std::unique_ptr<cli::import_start> start = cli::settings_import_starts_from();
    require(start != nullptr, "korvel reads the settings the import starts from");

    // A fresh module remembers no version, as check assumes.
    document_version.clear();
    open_module_log();
    const int status = import_from_config_file(wide_path.c_str());
    close_module_log();
    const cli::finding_list findings =
        cli::check_document(path, cli::element_paths::left_out, *start);

    const bool refused = std::any_of(
        findings.begin(), findings.end(),
        [](const cli::finding_list::entry& f) { return f.level == cli::severity::error; });
    require(refused == (status != 0), "check finds an error exactly when the import fails");
    const std::optional<cli::settings_snapshot> stored = cli::current_settings();
    require(stored.has_value(), "korvel reads the settings the import stored");
    for (const cli::finding_list::entry& f : findings) {
        const char* setting_name = findings.setting(f);
        if (setting_name == nullptr || f.after().shape() == cli::finding_list::value::kind::absent)
            continue;
        const cli::setting* setting = named(*stored, setting_name);
        require(setting != nullptr, "check names a setting the import has", described(findings, f));
        require_stored(findings, f, *setting);
    }
    return 0;
}

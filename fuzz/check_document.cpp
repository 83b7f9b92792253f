// Arbitrary bytes as the document of `cloudscan-config check`, through the command's own
// functions: whatever the document holds, the text form is lines that a terminal only shows
// (valid UTF-8, no control but the line feed, no C1 or bidirectional control), and the JSON forms,
// check's and the import's report that carries its findings, each parse as one JSON value of valid
// UTF-8.
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "host/cli/check_report.h"
#include "host/cli/document_check.h"
#include "host/cli/json_report.h"
#include "host/cli/settings_snapshot.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/printable_output.h"

using fuzz_support::require;

namespace {

void require_printable(const std::string& output, const char* property) {
    const std::string problem = cli_test::unprintable(output);
    require(problem.empty(), property, problem + "\n" + output);
}

void require_json(const std::string& output, const char* property) {
    require_printable(output, property);
    try {
        cli_test::parse_json(output);
    } catch (const std::exception& failure) {
        fuzz_support::fail(property, std::string(failure.what()) + "\n" + output);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::scratch_file("check.xml");
    static const std::string registry = fuzz_support::scratch_file("registry");
    static const std::optional<cli::settings_snapshot> settings = cli::current_settings();
    require(settings.has_value(), "korvel reads the settings the check starts from");
    fuzz_support::write_file(path, data, size);
    // The text report prints no element paths; the JSON ones do.
    const cli::finding_list text_findings = cli::check_document(
        path, cli::element_paths::left_out, *cli::settings_import_starts_from());
    std::ostringstream text;
    cli::print_check_report(text, path, text_findings);
    require_printable(text.str(), "the text form is printable");

    const cli::finding_list findings =
        cli::check_document(path, cli::element_paths::named, *cli::settings_import_starts_from());
    std::ostringstream json;
    cli::print_check_json(json, path, findings);
    require_json(json.str(), "check's JSON parses and is printable UTF-8");

    std::ostringstream report;
    cli::print_import_json(report, *settings, *settings, cli::import_mode::dry_run, path, registry,
                           findings, false);
    require_json(report.str(), "the import's JSON parses and is printable UTF-8");
    return 0;
}

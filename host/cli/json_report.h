// The report of an import as one JSON document, for scripts: what the text report says, with
// every value in full and a place for the findings about the document.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/finding.h"
#include "host/cli/settings_report.h"
#include "host/cli/settings_snapshot.h"

namespace cli {

// `file` as the user gave it; `registry_file` empty where the registry is the system's (null in
// the document); `findings` what a check of the document found; `refused` when --strict kept the
// import from running, `after` then being `before`. Returns the number of settings that differ.
std::size_t print_import_json(std::ostream& out, const settings_snapshot& before,
                              const settings_snapshot& after, import_mode mode,
                              const std::string& file, const std::string& registry_file,
                              const finding_list& findings, bool refused);

// The same document in two steps, for a caller that checks the document once the settings are
// read: everything before the findings (returning the number of settings that differ), then the
// findings and the end.
std::size_t print_import_json_head(std::ostream& out, const settings_snapshot& before,
                                   const settings_snapshot& after, import_mode mode,
                                   const std::string& file, const std::string& registry_file,
                                   bool refused);
void print_import_json_findings(std::ostream& out, const std::string& file,
                                const finding_list& findings);

}  // namespace cli

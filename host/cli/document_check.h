// `cloudscan-config check FILE`: what an import of FILE would ignore, drop or change, and why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/finding.h"
#include "host/cli/reading_explainer.h"
#include "host/cli/settings_snapshot.h"
#include "settings/korvel.h"

namespace cli {

// The settings an import starts from, kept while the import stores its own so that the check can
// run after it. The record holds their values without the lists: the reading replaces each list
// the document names, and one it does not name draws no finding but by its count, kept beside.
struct import_start {
    korvel_record values;
    settings_at_start explained;
};

// From korvel now, and into `snapshot` when given the whole settings as they were read, lists
// included; null when korvel cannot read the settings.
std::unique_ptr<import_start> settings_import_starts_from(
    std::optional<settings_snapshot>* snapshot = nullptr);

// Reads `file` (UTF-8, as typed) exactly as the import would: the module's own load (with
// positions), version rule, placement and reader run here, over `start` (whose values then are what
// the import would store), with an observer that turns each decision into findings; nothing is
// written. The findings in the order of the document (those without a place first), with their
// element paths when `paths` asks for them (the text report prints none): named now, or, for a
// caller that prints them at once, as they are printed, the list keeping the document until then.
enum class element_paths { named, named_when_printed, left_out };
finding_list check_document(const std::string& file, element_paths paths, import_start& start);

}  // namespace cli

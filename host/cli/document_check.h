// `cloudscan-config check FILE`: what an import of FILE would ignore, drop or change, and why.
#pragma once

#include <string>
#include <vector>

#include "host/cli/finding.h"

namespace cli {

// Reads `file` (UTF-8, as typed) exactly as the import would: the module's own load (with
// positions), version rule, placement and reader run here, over the current settings from
// korvel, with an observer that turns each decision into findings; nothing is written. The
// findings in the order of the document (those without a place first), with their element paths
// when `paths` asks for them (the text report prints none): named now, or, for a caller that
// prints them at once, as they are printed, the list keeping the document until then.
enum class element_paths { named, named_when_printed, left_out };
finding_list check_document(const std::string& file, element_paths paths);

}  // namespace cli

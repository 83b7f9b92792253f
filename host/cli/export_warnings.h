// What a later import of a fresh export would not keep of the current settings. The import's own
// reader reads the section the export wrote over the current settings; every value it would store
// otherwise is told, so that the answer is the reader's and not a second copy of its rules.
#pragma once

#include <string>
#include <vector>

namespace cli {

// One message per current value that an import of `file`, the document an export has just
// written, would not store as it is: the setting, the value and what the import would store
// instead (or that it would drop it). Values of a list are paired with the items the export wrote
// for them, one each and in stored order. Nothing when korvel cannot read the settings or the
// file does not load, which the export's own status has already said.
std::vector<std::string> values_an_import_would_change(const std::string& file);

}  // namespace cli

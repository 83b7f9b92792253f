// Why an export or import that the module reported as failed failed, as far as the command can
// see: the module's log line says that it failed, this says why, in words that name the file.
#pragma once

#include <string>

namespace cli {

enum class operation_kind { export_file, import_file };

// The cause of the failed operation on `file` (UTF-8, as typed), looked for in the order the
// module meets it: the path, the file, the document, then where the result goes (the document
// for an export, the settings key for an import). `registry_file` is the administrator's
// registry file, named when the key could not be opened; empty where the registry is the
// system's. Empty when the command can see no cause.
std::string failure_cause(operation_kind kind, const std::string& file,
                          const std::string& registry_file);

}  // namespace cli

// Why an export or import that the module reported as failed failed, as far as the command can
// see: the module's log line says that it failed, this says why, in words that name the file.
#pragma once

#include <optional>
#include <string>

#include "document/config_document.h"

class TiXmlDocument;

namespace cli {

enum class operation_kind { export_file, import_file };

// Why the module's load refuses a document, in words that name what is wrong.
struct load_problem {
    enum class kind {
        path,             // no exact form in the ANSI code page (or too long for the export)
        file,             // missing, a directory, not a regular file, not readable
        limits,           // nested too deep, too many attributes, nodes too deep for its size
        no_document,      // no XML at all
        not_well_formed,  // TinyXML's error, at `line` and `column`
    };
    kind what;
    std::string cause;  // "it is a directory"
    int line = 0;       // 1-based; 0 when the problem has no place in the text
    int column = 0;
};

// The load's own reason in words; nothing when it loaded.
std::optional<load_problem> problem_of_load(const load_result& loaded);

// The import's path and load of `file` (UTF-8, as typed), with TinyXML's positions recorded:
// why the import refuses it, or nothing, and `document` then holds what it loaded.
std::optional<load_problem> problem_of_import_load(const std::string& file,
                                                   TiXmlDocument& document);

// The cause of the failed operation on `file` (UTF-8, as typed), as the module's own steps find
// it in their order, without writing: the path, the file, the document, then where the result
// goes (the document for an export, the settings key for an import). `registry_file` is the
// administrator's registry file, named when the key could not be opened; empty where the registry
// is the system's. Empty when the command can see no cause.
std::string failure_cause(operation_kind kind, const std::string& file,
                          const std::string& registry_file);

}  // namespace cli

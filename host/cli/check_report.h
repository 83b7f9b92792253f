// The check's findings as the lines compilers print (FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE])
// with a summary, or as JSON, and the exit status they give.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/finding.h"
#include "host/cli/json_text.h"

namespace cli {

// One finding a line, then "FILE: 1 error, 2 warnings, 1 note" or "FILE: nothing to report".
// A finding without a place in the text is "FILE: SEVERITY: ...".
void print_check_report(std::ostream& out, const std::string& file, const finding_list& findings);

// What an import's text form adds on standard error: the warnings and errors in the lines of
// print_check_report, then "cloudscan-config: FILE: 2 warnings; 'cloudscan-config check OPERAND'
// lists them with 1 note" ("FILE not imported (--strict): ..." when `refused`), OPERAND being what
// check is given for the same document (FILE, or "-" for <stdin>). Nothing when there are only
// notes.
void print_import_findings(std::ostream& out, const std::string& file, const std::string& operand,
                           const finding_list& findings, bool refused);

// {"file": ..., "errors": n, "warnings": n, "notes": n, "findings": [...]}
void print_check_json(std::ostream& out, const std::string& file, const finding_list& findings);

// The findings as a JSON array, each line indented by `indent` blanks, for the import's report too.
void write_findings_json(json_stream& out, const std::string& file, const finding_list& findings,
                         std::size_t indent);

// The finding's message as it is printed.
std::string finding_message(const finding_list::entry& f);

// check_errors when there is an error, else check_warnings when there is a warning, else success.
int check_status(const finding_list& findings);

}  // namespace cli

#include "host/cli/failure_report.h"

#include <utility>

#include "host/cli/command_catalogue.h"
#include "host/cli/exit_status.h"
#include "host/cli/json_text.h"

namespace cli {

failure usage_failure(std::string cause, std::string command) {
    failure usage{exit_status::usage, std::move(cause)};
    usage.usage = true;
    usage.help_command = std::move(command);
    return usage;
}

int report_failure(const failure& what, bool json, std::ostream& out, std::ostream& err) {
    const std::string program = catalogue::program;
    // What went to standard output so far comes first, as it was printed first.
    out.flush();
    if (what.usage) {
        const std::string help = what.help_command.empty()
                                     ? program + " --help"
                                     : program + " " + what.help_command + " --help";
        err << program << ": try '" << help << "'\n";
    }
    err << program << ": " << what.message() << "\n";
    if (json) {
        out << "{\n  \"error\": {\n    \"message\": " << json_string(what.message())
            << ",\n    \"cause\": " << json_string(what.cause)
            << ",\n    \"status\": " << what.status << "\n  }\n}\n";
        out.flush();
    }
    return what.status;
}

}  // namespace cli

// How the command says that it could not do what it was asked: lines on standard error, the
// last of them the cause, and under --json one JSON object on standard output as well, so that a
// script reads the cause rather than a hint.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace cli {

struct failure {
    failure(int status, std::string cause, std::string subject = {})
        : status(status), cause(std::move(cause)), subject(std::move(subject)) {}

    int status;         // the exit status
    std::string cause;  // why: "it is not well-formed XML at line 3 column 9 (...)"
    std::string
        subject;  // what failed, "import of site.xml failed"; empty when the cause says it all
    bool usage = false;        // a usage error, which first names the help to read
    std::string help_command;  // that help's command; empty for the general help

    // The line as standard error ends with it, without the command's name.
    std::string message() const { return subject.empty() ? cause : subject + ": " + cause; }
};

// A usage error (status 2); `command` is the command whose help the hint names, if any.
failure usage_failure(std::string cause, std::string command);

// Prints `what`: on `err` the hint to the help for a usage error, then the message; with `json`
// also {"error": {"message", "cause", "status"}} on `out`. Returns the exit status.
int report_failure(const failure& what, bool json, std::ostream& out, std::ostream& err);

}  // namespace cli

// The command's arguments: global options, one subcommand and its operands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "module/entry_points.h"

namespace cli {

// The operation word for which AdvancedOp exports; every other word imports.
inline constexpr const char* export_operation = cloudscan_export_operation;

struct command_line {
    enum class action { help, version, export_file, import_file, diff, run_operation, show, check };

    action what = action::help;
    std::optional<std::string> registry;   // --registry FILE
    std::optional<std::string> module;     // --module PATH
    bool json = false;                     // show --json, import --json, diff --json, check --json
    bool dry_run = false;                  // import --dry-run
    bool strict = false;                   // import --strict, run --strict
    bool quiet = false;                    // import --quiet, run --quiet
    std::optional<unsigned> wait_seconds;  // --wait SECONDS, for an import
    std::string operation;                 // run OPERATION FILE
    std::string file;        // export, import, diff, run, check; "-" for standard input
    std::string help_topic;  // help: the command whose help, empty for all
};

// What a line tells even when it cannot be parsed: whether it asks for JSON, and the command it
// names, whose help a usage error points at (empty when it names none).
struct line_context {
    bool json = false;
    std::string command;
};

// Null on a usage error, `error` then saying what is wrong. Options may stand before or after
// the subcommand; "--" ends them. `context`, when given, is filled in either way.
std::optional<command_line> parse_command_line(const std::vector<std::string>& arguments,
                                               std::string& error, line_context* context = nullptr);

// True for a word other than export_operation that is within two edits of it, letter case and
// blanks around it aside: the module imports with such a word, which was hardly what the user
// meant.
bool resembles_export_operation(const std::string& word);

}  // namespace cli

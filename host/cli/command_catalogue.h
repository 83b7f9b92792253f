// The one description of the command: its commands, options, texts and exit statuses. The
// argument parser takes the commands' operands and options from it, and both the --help texts
// and the man page are made from it, so none of them can tell another story.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/command_line.h"

namespace cli::catalogue {

// The builds an entry is true of: the Linux one works on the registry stand-in's file, the
// Windows one on the system's registry. Each build's lists hold only its own entries.
enum class build { every, linux_build, windows_build };

struct option_entry {
    const char* name;   // "--registry"
    const char* value;  // "FILE", empty for a flag
    const char* text;   // what it does, one paragraph
    build in = build::every;
};

struct command_entry {
    const char* word;
    command_line::action what;
    std::vector<const char*> operands;     // "OPERATION", "FILE"
    std::size_t required_operands;         // the first this many must be given, the rest may be
    std::vector<option_entry> options;     // the options only this command takes
    const char* summary;                   // one line, for the list of commands
    std::vector<const char*> description;  // paragraphs, for the command's own help
};

// One reason for an exit status, and the commands it can come from.
struct status_case {
    std::vector<command_line::action> commands;  // empty: every command
    const char* text;                            // a phrase, joined to the others with "; "
    build in = build::every;
};

struct exit_status_entry {
    int status;
    std::vector<status_case> cases;
};

// A part of the general help and of the man page beyond the commands and options.
struct topic {
    const char* title;  // "Registry file"
    std::vector<const char*> paragraphs;
    build in = build::every;
};

// A command line of the man page's examples, and what it does.
struct example {
    const char* line;
    const char* text;
};

// A variable of the environment that the command reads, and what for.
struct variable {
    const char* name;
    const char* text;
};

// A file the command reads or loads: `directory` is one of the install's directories, named
// "LIBDIR", "DATADIR" or "DOCDIR", or "~" for the user's home.
struct file_entry {
    const char* directory;
    const char* name;
    const char* text;
};

// Another manual page or document to read beside this one.
struct reference {
    const char* name;  // "jq(1)"
    const char* text;
};

inline constexpr char program[] = "cloudscan-config";

const char* one_line_description();
const std::vector<const char*>& description();
const std::vector<command_entry>& commands();
const std::vector<option_entry>& global_options();
// The spellings of --help: "--help", "-h" and, in the Windows build, "/?".
const std::vector<const char*>& help_spellings();
const std::vector<topic>& topics();
const std::vector<exit_status_entry>& exit_statuses();
const std::vector<example>& examples();
const std::vector<variable>& environment();
const std::vector<file_entry>& files();
const std::vector<reference>& see_also();

// Null for a word that is no command.
const command_entry* find_command(std::string_view word);

// "import [--dry-run] [--json] [--strict] [--quiet] FILE"
std::string synopsis(const command_entry& command);

// The cases of `entry` that `command` can end with, joined with "; "; all of them when `command`
// is null. Empty when the command never ends with this status.
std::string status_text(const exit_status_entry& entry, const command_entry* command);

}  // namespace cli::catalogue

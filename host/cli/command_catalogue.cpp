#include "host/cli/command_catalogue.h"

#include <algorithm>
#include <string>

#include "host/cli/exit_status.h"

namespace cli::catalogue {
namespace {

using action = command_line::action;

bool in_this_build(build in) {
#if defined(_WIN32)
    return in != build::linux_build;
#else
    return in != build::windows_build;
#endif
}

template <typename Entry>
std::vector<Entry> of_this_build(std::vector<Entry> entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const Entry& entry) { return !in_this_build(entry.in); }),
                  entries.end());
    return entries;
}

std::vector<command_entry> with_options_of_this_build(std::vector<command_entry> entries) {
    for (command_entry& command : entries) command.options = of_this_build(command.options);
    return entries;
}

std::vector<exit_status_entry> of_this_build_cases(std::vector<exit_status_entry> entries) {
    for (exit_status_entry& entry : entries) entry.cases = of_this_build(entry.cases);
    return entries;
}

const option_entry dry_run_option{
    "--dry-run", "",
    "import without touching the settings: the report says what the import would change, and "
    "the registry file stays byte for byte as it was. The exit status is 0 when nothing would "
    "change and 3 when something would. When this user may not write the registry file (or "
    "create it, when it is not there yet), the dry run says that the import would fail and "
    "exits with 1.",
    build::linux_build};

const option_entry windows_dry_run_option{
    "--dry-run", "",
    "import without touching the settings: the import runs on a copy of the product's key in a "
    "volatile key below HKEY_CURRENT_USER\\Software, deleted when the dry run ends, the real key "
    "is only read, and the report says what the import would change. The exit status is 0 when "
    "nothing would change and 3 when something would. When this user may not open the settings "
    "key for reading and writing (or create it, when it is not there yet), the dry run says that "
    "the import would fail and exits with 1.",
    build::windows_build};

const option_entry import_json_option{
    "--json", "", "print the report as the JSON object described above instead of text"};

const option_entry diff_json_option{
    "--json", "", "print the report as the JSON object of import --json, \"dry_run\" true"};

const option_entry strict_option{
    "--strict", "",
    "import nothing when check finds a warning or an error in FILE: the module is not called, "
    "the registry stays byte for byte as it was, the findings are printed on standard "
    "error (with --json the report carries them, \"refused\" true and no changes), and the exit "
    "status is check's, 4 or 5"};

const option_entry quiet_option{
    "--quiet", "",
    "print neither the report of what changed nor the findings, for scripts that want only the "
    "exit status; a failure still says why on standard error"};

const option_entry export_quiet_option{
    "--quiet", "",
    "leave out the warnings of values a later import would store otherwise, and the reading of "
    "the written section that finds them; the export and its status are the same"};

const option_entry show_json_option{
    "--json", "",
    "print the settings as one JSON object: the section's groups are nested objects, lists are "
    "arrays, and each coded value (type, action, on_error) has a sibling NAME_word with its "
    "word, null for a number without one"};

const option_entry check_json_option{
    "--json", "",
    "print the findings as one JSON object: \"file\", the counts \"errors\", \"warnings\" and "
    "\"notes\", and \"findings\", an array of objects with \"file\", \"line\" and \"column\" (null "
    "for a finding without a place), \"severity\", \"rule\", \"element\" (the element's path from "
    "the root, null for the file), \"setting\" (as show names it, null when none), \"message\" "
    "and, "
    "where the finding has them, \"text\" (what the document holds, null for an element without "
    "text), \"before\" (the setting's current value) and \"after\" (what the import stores: a "
    "number, a path, a list, or null for what is dropped)"};

}  // namespace

const char* one_line_description() {
    return "export and import the cloud-scan section of a configuration document";
}

const std::vector<const char*>& description() {
    static const std::vector<const char*> paragraphs = {
        "cloudscan-config does what the product's configuration host does: it loads the "
        "configuration module by its file name, calls one of its exports (ExportToXml, "
        "ImportFromXml, AdvancedOp) on a configuration document, and reports what the call did to "
        "the settings. "
        "It links the host library korvel, so it reads the same settings the module commits.",
        "Options may stand before or after the command; \"--\" ends them, so that a file whose "
        "name begins with a dash can follow. File names are taken as UTF-8.",
        "A FILE of \"-\" is standard input (./- names a file called -): import, diff and check "
        "read the document from it, which the module is handed as a file of the command's own, "
        "readable by this user only and removed when the command ends (or, after a kill, by the "
        "next command that reads standard input), and which findings and "
        "messages call <stdin>; export - reads the document to export into from standard input "
        "and writes the result to standard output, leaving no file behind. Standard input that "
        "is a terminal is refused.",
    };
    return paragraphs;
}

const std::vector<command_entry>& commands() {
    static const std::vector<command_entry> entries = with_options_of_this_build({
        {"export",
         action::export_file,
         {"FILE"},
         1,
         {export_quiet_option},
         "write the current settings into FILE's cloudscan section",
         {"Calls ExportToXml: writes the current settings as the cloudscan element of the "
          "existing document FILE, replacing the one that is there. The file is replaced "
          "atomically: a failed export leaves it byte for byte as it was.",
          "Then it reads the section it wrote as an import would, over the current settings: each "
          "value that a later import of FILE would drop or store otherwise (a folder beginning "
          "with "
          "\".\", an extension holding a comma, a value put into the registry by other means) is "
          "named on standard error with what the import would store instead; so is another "
          "cloudscan section left before the one written, which a later import would read "
          "instead. The export stands."}},
        {"import",
         action::import_file,
         {"FILE"},
         1,
         {dry_run_option, windows_dry_run_option, import_json_option, strict_option, quiet_option},
         "import FILE's cloudscan section and report what changed",
         {"Calls ImportFromXml: imports the cloudscan section of FILE, then prints every setting "
          "whose value changed with its old and new value, or \"Nothing changed.\" A number "
          "shows with its word where it has one; a list shows the items it lost (\"-\") and "
          "gained (\"+\"), and the new order of the items it kept when that order changed.",
          "After the report, standard error gets the warnings and errors check FILE finds, against "
          "the settings the import starts from, in check's lines, and a last line that counts "
          "them and how many notes check adds: \"cloudscan-config: FILE: 2 warnings; "
          "'cloudscan-config check FILE' lists them with 1 note\". A document with nothing but "
          "notes adds nothing. The exit status is the import's, unless --strict refuses it.",
          "The JSON report is one object: \"file\" (FILE as given), \"dry_run\" (true or false), "
          "\"registry_file\" (the registry file, null where the registry is the system's), "
          "\"refused\" (true when --strict imported nothing), \"changed\" (true or false), "
          "\"changes\" (one object for each setting that differs, "
          "in the order show prints them: \"setting\", its name as show prints it, \"old\" and "
          "\"new\", numbers or arrays; \"old_word\" and \"new_word\" for a coded value, null "
          "for a number without a word; \"removed\" and \"added\" for a list) and \"findings\" "
          "(what check FILE finds, in the form of check --json, against the settings the import "
          "starts from). A failed import prints the error object instead (see Messages)."}},
        {"diff",
         action::diff,
         {"FILE"},
         1,
         {diff_json_option},
         "say what an import of FILE would change, for any account that may read the settings",
         {"Runs the import of FILE on a copy of the settings held in memory, then abandons it, and "
          "prints the dry run's report and findings: what the import would change against the "
          "current settings, and what check FILE finds. Unlike import --dry-run it asks for no "
          "write access and waits for no writer, so an account that may only read the registry "
          "file (on Windows, the product's key) gets its answer; whether this user may import is "
          "import --dry-run's question. The exit status is 0 when nothing would change, 3 when "
          "something would, and 1 when the settings or the document cannot be read."}},
        {"check",
         action::check,
         {"FILE"},
         1,
         {check_json_option},
         "say what an import of FILE would ignore, drop or change, and why",
         {"Reads FILE exactly as the import would, with the module's own load, document limits, "
          "version rule, placement and reader, over the current settings, and changes nothing. "
          "It prints one finding a line, as compilers do: FILE:LINE:COLUMN: SEVERITY: MESSAGE "
          "[RULE], lines and columns as TinyXML counts them (a tab is one column), then a line "
          "that counts them. A finding without a place in the text reads FILE: SEVERITY: ....",
          "An error is a document the import would refuse (a missing or unreadable file, a path "
          "without an exact form in the ANSI code page, no XML, XML that is not well-formed, with "
          "TinyXML's line and column, a document past the limits: nested too deep, too many "
          "attributes). A warning is something the import ignores or "
          "loses: no root element, a root other than orvane_configuration, no section, a section "
          "at the legacy "
          "place that the version rules out, an element it does not read (with the known name "
          "nearest to it), a second element of a name it reads once, an attribute, text where a "
          "group is expected, a value it does not understand and what it becomes, a number that "
          "stops at a character, wraps or overflows, a path it drops and why, an extension or path "
          "that keeps its blanks, a trusted source dropped for a missing name or with a name cut "
          "at 260 code units, a list the exceptions group empties. A note is a change that keeps "
          "the meaning: quotes removed from a path, a folder's \"\\\" added, a duplicate path "
          "merged, "
          "empty extension items dropped, a word read in other letter case, a number written in "
          "another form (0x1A, +7, 007), the section read from the legacy place.",
          "The exit status is 0 when there is nothing but notes, 4 with warnings and no error, 5 "
          "with an error."}},
        {"run",
         action::run_operation,
         {"OPERATION", "FILE"},
         2,
         {strict_option, quiet_option},
         "call AdvancedOp: \"export-install\" exports, any other word imports",
         {"Calls AdvancedOp with the operation word OPERATION. Exactly \"export-install\" "
          "exports FILE as export does; any other word imports it as import does and prints "
          "what changed. A word within two edits of \"export-install\" (letter case and blanks "
          "around it aside, as in \"Export-Install\" or \"export-instal\") draws a warning on "
          "standard error, since the module imports with it. With an import word, the findings, "
          "--strict is import's; with \"export-install\" --quiet leaves out the export's warnings, "
          "as "
          "export --quiet does."}},
        {"show",
         action::show,
         {},
         0,
         {show_json_option},
         "print the current settings",
         {"Prints the current settings as korvel returns them, one line a setting, a coded value "
          "with its word, lists and trusted sources in full below their line."}},
        {"help",
         action::help,
         {"COMMAND"},
         0,
         {},
         "print this help, or COMMAND's",
         {"Prints the help of the command, or with COMMAND that command's help; "
          "\"cloudscan-config COMMAND --help\" does the same."}},
    });
    return entries;
}

const std::vector<option_entry>& global_options() {
    static const std::vector<option_entry> entries = of_this_build<option_entry>({
        {"--registry", "FILE",
         "the registry file to use (it sets CLOUDSCAN_REGISTRY). Its directory must exist: a "
         "FILE in a directory that does not is a usage error, and nothing is created",
         build::linux_build},
        {"--module", "PATH",
         "load this module file instead of the one installed or built beside the command"},
        {"--wait", "SECONDS",
         "how long an import (or run with an import word) waits for another writer of the "
         "registry file to finish: 30 seconds when not given, at most 86400. After a second of "
         "waiting it says so on standard error, naming the other process where the system tells "
         "it; when the time is up it gives up with exit status 1 and changes nothing",
         build::linux_build},
        {"--wait", "SECONDS",
         "how long an import (or run with an import word) waits for another import by the "
         "command to finish: 30 seconds when not given, at most 86400. After a second of waiting "
         "it says so on standard error; when the time is up it gives up with exit status 1 and "
         "changes nothing",
         build::windows_build},
        {"--help", "", "print the help (also -h); after a command, that command's help",
         build::linux_build},
        {"--help", "", "print the help (also -h and /?); after a command, that command's help",
         build::windows_build},
        {"--version", "",
         "print the version and the module file the command would load, without loading it"},
    });
    return entries;
}

const std::vector<const char*>& help_spellings() {
#if defined(_WIN32)
    static const std::vector<const char*> spellings = {"--help", "-h", "/?"};
#else
    static const std::vector<const char*> spellings = {"--help", "-h"};
#endif
    return spellings;
}

const std::vector<topic>& topics() {
    static const std::vector<topic> entries = of_this_build<topic>({
        {"Registry file",
         {"The registry file is FILE of --registry, else $CLOUDSCAN_REGISTRY, else "
          "$XDG_STATE_HOME/cloudscan-config/registry.txt, else "
          "~/.local/state/cloudscan-config/registry.txt. One that does not exist yet holds no "
          "settings. Before it calls the module, every command but help checks it: one that is "
          "not a regular file, cannot be read by this user or cannot be parsed stops the command "
          "with one line that names the file and the cause."},
         build::linux_build},
        {"Registry",
         {"The settings are the system's registry key "
          "HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane\\OV_CLOUDSCAN, as the product keeps them. "
          "An import asks first whether this user may open it for reading and writing (or "
          "create it), and stops when not."},
         build::windows_build},
        {"Messages",
         {"The module's own log lines appear on standard error as korvel writes them "
          "(\"OV_CONFIGD: ...\"); every line the command prints there itself starts with "
          "\"cloudscan-config:\". After a failure it adds the cause it can see, such as a file "
          "that is not well-formed XML, with TinyXML's line and column; that line is the last. "
          "A usage error says before it which help to read.",
          "A command given --json that fails prints one JSON object on standard output as well: "
          "{\"error\": {\"message\": ..., \"cause\": ..., \"status\": N}}, \"message\" the last "
          "line of standard error without its \"cloudscan-config: \", \"cause\" the part of it "
          "that says why, and \"status\" the exit status."}},
    });
    return entries;
}

const std::vector<exit_status_entry>& exit_statuses() {
    using a = action;
    static const std::vector<exit_status_entry> entries = of_this_build_cases({
        {exit_status::success,
         {{{a::export_file, a::import_file, a::run_operation},
           "the module returned 0: an export wrote the document, an import committed its "
           "changes, or there were none"},
          {{a::import_file}, "a dry run found nothing that would change"},
          {{a::diff}, "diff found nothing that would change"},
          {{a::check}, "check found nothing but notes"},
          {{a::show}, "show printed the settings"},
          {{a::help}, "help, --help and --version printed what they print"}}},
        {exit_status::failed,
         {{{a::export_file, a::import_file, a::run_operation}, "the module returned -1"},
          {{a::export_file, a::import_file, a::diff, a::run_operation, a::show, a::check},
           "the registry file cannot be read or parsed or is not a regular file",
           build::linux_build},
          {{a::import_file, a::run_operation, a::show, a::check},
           "korvel cannot read the settings"},
          {{a::import_file, a::run_operation},
           "the import's changes cannot be stored in the registry file (it is left as it was), "
           "or it gave up waiting for another writer (--wait)",
           build::linux_build},
          {{a::import_file, a::run_operation},
           "this user may not store an import, it gave up waiting for another import (--wait), "
           "or its values could not be written to the settings key (the message says what it "
           "holds)",
           build::windows_build},
          {{a::import_file},
           "a dry run finds that the real import would fail or cannot read the settings to "
           "compare them",
           build::linux_build},
          {{a::import_file},
           "a dry run finds that the real import would fail, cannot read the settings to compare "
           "them or cannot make its copy of the product's key",
           build::windows_build},
          {{a::diff}, "diff cannot read the settings or the document"},
          {{a::diff}, "diff cannot make its copy of the product's key", build::windows_build},
          {{a::export_file, a::import_file, a::diff, a::run_operation, a::check},
           "FILE is - and standard input is a terminal or cannot be read"}}},
        {exit_status::usage,
         {{{},
           "a usage error (--registry in a directory that does not exist included)",
           build::linux_build},
          {{}, "a usage error", build::windows_build},
          {{a::export_file, a::import_file, a::diff, a::run_operation},
           "a module that cannot be loaded or lacks one of the three exports"},
          {{a::export_file, a::import_file, a::diff, a::run_operation, a::show, a::check},
           "no korvel.dll that loads beside the command",
           build::windows_build}}},
        {exit_status::would_change,
         {{{a::import_file}, "a dry run found settings that the import would change"},
          {{a::diff}, "diff found settings that the import would change"}}},
        {exit_status::check_warnings,
         {{{a::check}, "check found warnings and no error"},
          {{a::import_file, a::run_operation}, "--strict imported nothing for check's warnings"}}},
        {exit_status::check_errors,
         {{{a::check}, "check found an error: the import would refuse the document"},
          {{a::import_file, a::run_operation}, "--strict imported nothing for check's error"}}},
    });
    return entries;
}

const std::vector<example>& examples() {
    static const std::vector<example> entries = {
        {"cloudscan-config export site.xml",
         "writes the current settings into the cloudscan section of site.xml, an existing "
         "configuration document (the examples' template.xml is one without a section)"},
        {"cloudscan-config check site.xml",
         "after site.xml was edited by hand: what an import would ignore, drop or change, line "
         "by line; the status is 4 with warnings, 5 with an error"},
        {"cloudscan-config import --dry-run site.xml",
         "what the import would change, changing nothing; the status is 3 when something would"},
        {"cloudscan-config import --strict site.xml",
         "imports site.xml and prints what changed, unless check finds a warning or an error in "
         "it"},
        {"cloudscan-config check --json site.xml | jq -r '.findings[].rule'",
         "the rules of check's findings, one a line, for a script"},
        {"cloudscan-config --registry ~/trial/registry.txt show",
         "the settings kept in a registry file of one's own, to try the command on"},
    };
    return entries;
}

const std::vector<variable>& environment() {
    static const std::vector<variable> entries = {
        {"CLOUDSCAN_REGISTRY", "the registry file, when --registry does not name one"},
        {"XDG_STATE_HOME",
         "when neither --registry nor CLOUDSCAN_REGISTRY names the registry file and this is an "
         "absolute path, the registry file is $XDG_STATE_HOME/cloudscan-config/registry.txt"},
        {"HOME",
         "when none of the above names the registry file, it is "
         "$HOME/.local/state/cloudscan-config/registry.txt (without HOME, the home directory of "
         "the user's account)"},
    };
    return entries;
}

const std::vector<file_entry>& files() {
    static const std::vector<file_entry> entries = {
        {"~", ".local/state/cloudscan-config/registry.txt",
         "the registry file when neither --registry nor the environment names another (see "
         "REGISTRY FILE)"},
        {"LIBDIR", "libcloudscan_config.so",
         "the module the command loads unless --module names another. It is looked for relative "
         "to the command's own directory, in the installed library directory, then ../lib, then "
         "the command's directory; --version names the file it would load"},
        {"LIBDIR", "libkorvel.so",
         "the stand-in of the product's host library korvel, which the command and the module "
         "share"},
        {"LIBDIR", "libregistry.so",
         "the stand-in of the system's registry functions, which keeps the registry file"},
        {"DATADIR", "cloudscan-config/schema/cloudscan.xsd", "the XML schema of the section"},
        {"DOCDIR", "examples/",
         "example documents: orvane-6.0.0.xml to import, orvane-5.4.0-legacy.xml with the section "
         "at its older place, template.xml without a section, to export into"},
        {"DOCDIR", "elements.md",
         "every element of the section, what it accepts and what becomes of the rest (the Debian "
         "package keeps it compressed, elements.md.gz)"},
    };
    return entries;
}

const std::vector<reference>& see_also() {
    static const std::vector<reference> entries = {
        {"xmllint(1)",
         "with --schema and the schema named under FILES, checks a document "
         "against the section's schema"},
        {"jq(1)", "reads the JSON of show --json, check --json and import --json"},
    };
    return entries;
}

const command_entry* find_command(std::string_view word) {
    for (const command_entry& command : commands()) {
        if (word == command.word) return &command;
    }
    return nullptr;
}

std::string synopsis(const command_entry& command) {
    std::string text = command.word;
    for (const option_entry& option : command.options) {
        text += std::string(" [") + option.name + (*option.value ? " " : "") + option.value + "]";
    }
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        const bool optional = i >= command.required_operands;
        text +=
            std::string(" ") + (optional ? "[" : "") + command.operands[i] + (optional ? "]" : "");
    }
    return text;
}

std::string status_text(const exit_status_entry& entry, const command_entry* command) {
    std::string text;
    for (const status_case& reason : entry.cases) {
        const bool applies = command == nullptr || reason.commands.empty() ||
                             std::find(reason.commands.begin(), reason.commands.end(),
                                       command->what) != reason.commands.end();
        if (applies) text += (text.empty() ? "" : "; ") + std::string(reason.text);
    }
    return text;
}

}  // namespace cli::catalogue

#include "host/cli/command_line.h"

#include <cstddef>
#include <cstring>

namespace cli {
namespace {

struct subcommand {
    const char* word;
    command_line::action what;
    std::size_t operands;
    const char* operand_names;
};

constexpr subcommand subcommands[] = {
    {"export", command_line::action::export_file, 1, "FILE"},
    {"import", command_line::action::import_file, 1, "FILE"},
    {"run", command_line::action::run_operation, 2, "OPERATION FILE"},
    {"show", command_line::action::show, 0, ""},
};

// "--registry FILE" or "--registry=FILE"; false when `argument` is not this option.
bool take_value(const std::vector<std::string>& arguments, std::size_t& index,
                const std::string& option, std::optional<std::string>& value, std::string& error) {
    const std::string& argument = arguments[index];
    if (argument == option) {
        if (index + 1 >= arguments.size()) {
            if (error.empty()) error = option + " needs a value";
            return true;
        }
        value = arguments[++index];
    } else if (argument.compare(0, option.size() + 1, option + "=") == 0) {
        value = argument.substr(option.size() + 1);
    } else {
        return false;
    }
    if (value->empty() && error.empty()) error = option + " needs a value";
    return true;
}

}  // namespace

std::optional<command_line> parse_command_line(const std::vector<std::string>& arguments,
                                               std::string& error) {
    command_line parsed;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    std::vector<std::string> operands;
    error.clear();

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            operands.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--json") {
            parsed.json = true;
        } else if (argument == "--dry-run") {
            parsed.dry_run = true;
        } else if (take_value(arguments, i, "--registry", parsed.registry, error) ||
                   take_value(arguments, i, "--module", parsed.module, error)) {
            // the value is taken; a missing one has set `error`
        } else if (error.empty()) {
            error = "unknown option " + argument;
        }
    }
    // --help and --version answer whatever else the line holds.
    if (help) {
        parsed.what = command_line::action::help;
        error.clear();
        return parsed;
    }
    if (version) {
        parsed.what = command_line::action::version;
        error.clear();
        return parsed;
    }
    if (!error.empty()) return std::nullopt;

    if (operands.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    const subcommand* chosen = nullptr;
    for (const subcommand& candidate : subcommands) {
        if (operands[0] == candidate.word) chosen = &candidate;
    }
    if (chosen == nullptr) {
        error = "unknown command " + operands[0];
        return std::nullopt;
    }
    const std::size_t given = operands.size() - 1;
    if (given != chosen->operands) {
        error = std::string(chosen->word) +
                (chosen->operands == 0 ? " takes no operands"
                                       : std::string(" needs ") + chosen->operand_names) +
                (given > chosen->operands ? " (too many given)" : "");
        return std::nullopt;
    }
    parsed.what = chosen->what;
    if (parsed.json && parsed.what != command_line::action::show) {
        error = "--json goes with show only";
        return std::nullopt;
    }
    if (parsed.dry_run && parsed.what != command_line::action::import_file) {
        error = "--dry-run goes with import only";
        return std::nullopt;
    }
    if (parsed.what == command_line::action::run_operation) {
        parsed.operation = operands[1];
        parsed.file = operands[2];
    } else if (chosen->operands == 1) {
        parsed.file = operands[1];
    }
    return parsed;
}

bool resembles_export_operation(const std::string& word) {
    constexpr char blanks[] = " \t\n\v\f\r";
    const std::size_t first = word.find_first_not_of(blanks);
    if (first == std::string::npos) return false;
    const std::size_t last = word.find_last_not_of(blanks);
    const std::string trimmed = word.substr(first, last - first + 1);
    if (trimmed.size() != std::strlen(export_operation)) return false;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != export_operation[i]) return false;
    }
    return word != export_operation;
}

const char* usage_text() {
    return "Usage: cloudscan-config [OPTIONS] COMMAND [ARGUMENTS]\n"
           "\n"
           "Exports and imports the cloud-scan section of a configuration document through the\n"
           "configuration module, the way the product's configuration host does.\n"
           "\n"
           "Commands:\n"
           "  export FILE               write the current settings into FILE's cloudscan section\n"
           "  import [--dry-run] FILE   import FILE's cloudscan section and print what changed;\n"
           "                            with --dry-run, against a temporary copy of the registry\n"
           "                            file, leaving the real settings untouched\n"
           "  run OPERATION FILE        call AdvancedOp: \"export-install\" exports, any other\n"
           "                            word imports\n"
           "  show [--json]             print the current settings (--json: as one JSON object)\n"
           "\n"
           "Options:\n"
           "  --registry FILE   the registry file to use (sets CLOUDSCAN_REGISTRY); its directory\n"
           "                    must exist\n"
           "  --module PATH     the module to load instead of the one beside the command\n"
           "  --help            print this help\n"
           "  --version         print the version\n"
           "\n"
           "The registry file is FILE of --registry, else $CLOUDSCAN_REGISTRY, else\n"
           "$XDG_STATE_HOME/cloudscan-config/registry.txt, else\n"
           "~/.local/state/cloudscan-config/registry.txt. One that does not exist yet holds no\n"
           "settings. (The Windows build uses the system's registry instead.)\n"
           "\n"
           "Exit status:\n"
           "  0  the module returned 0 (show: the settings were printed)\n"
           "  1  the module returned -1; the registry file cannot be read or parsed or is not a\n"
           "     regular file; korvel cannot read the settings; a dry run finds that the import\n"
           "     would fail\n"
           "  2  a usage error (--registry in a directory that does not exist included), a\n"
           "     module that cannot be loaded or lacks an export, or a dry run whose copy of\n"
           "     the registry file cannot be made\n";
}

}  // namespace cli

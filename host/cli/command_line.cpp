#include "host/cli/command_line.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "host/cli/command_catalogue.h"
#include "host/cli/nearest_name.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

using catalogue::command_entry;

bool takes_option(const command_entry& command, const std::string& option) {
    for (const catalogue::option_entry& own : command.options) {
        if (option == own.name) return true;
    }
    return false;
}

// "--json goes with import and show only"
std::string misplaced_option(const std::string& option) {
    std::vector<std::string> words;
    for (const command_entry& command : catalogue::commands()) {
        if (takes_option(command, option)) words.push_back(command.word);
    }
    std::string text = option + " goes with ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    }
    return text + " only";
}

// "run needs OPERATION FILE", "show takes no operands (too many given)"
std::string operand_problem(const command_entry& command, std::size_t given) {
    std::string names;
    for (const char* name : command.operands)
        names += (names.empty() ? "" : " ") + std::string(name);
    const char* excess = given > command.operands.size() ? " (too many given)" : "";
    if (command.operands.empty()) return std::string(command.word) + " takes no operands" + excess;
    if (command.required_operands == 0) {
        return std::string(command.word) + " takes at most " + names + excess;
    }
    return std::string(command.word) + " needs " + names + excess;
}

// " (did you mean import?)" for a word within a few edits of a known one; empty otherwise.
std::string suggestion(const std::string& word, const std::vector<const char*>& known) {
    const char* nearest = nearest_name(word, known);
    return nearest != nullptr ? std::string(" (did you mean ") + nearest + "?)" : std::string();
}

std::vector<const char*> command_words() {
    std::vector<const char*> words;
    for (const command_entry& command : catalogue::commands()) words.push_back(command.word);
    return words;
}

std::vector<const char*> option_names() {
    std::vector<const char*> names;
    for (const catalogue::option_entry& option : catalogue::global_options())
        names.push_back(option.name);
    for (const command_entry& command : catalogue::commands())
        for (const catalogue::option_entry& option : command.options) names.push_back(option.name);
    return names;
}

std::string unknown_command(const std::string& word) {
    return "unknown command " + safe_text::quoted_text(word, safe_text::quoting::bare) +
           suggestion(word, command_words());
}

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

// The longest wait --wait takes: a day.
constexpr unsigned long longest_wait_seconds = 86400;

// "--wait 30": whole seconds, at most a day.
std::optional<unsigned> wait_seconds(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long seconds = std::stoul(text);
    if (seconds > longest_wait_seconds) return std::nullopt;
    return static_cast<unsigned>(seconds);
}

bool is_help_spelling(const std::string& argument) {
    for (const char* spelling : catalogue::help_spellings()) {
        if (argument == spelling) return true;
    }
    return false;
}

}  // namespace

std::optional<command_line> parse_command_line(const std::vector<std::string>& arguments,
                                               std::string& error, line_context* context) {
    command_line parsed;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    std::vector<std::string> operands;
    std::optional<std::string> wait_text;
    error.clear();

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool is_help = !options_ended && is_help_spelling(argument);
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (is_help) {
            help = true;
        } else if (!is_option) {
            operands.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--json") {
            parsed.json = true;
        } else if (argument == "--dry-run") {
            parsed.dry_run = true;
        } else if (argument == "--strict") {
            parsed.strict = true;
        } else if (argument == "--quiet") {
            parsed.quiet = true;
        } else if (take_value(arguments, i, "--registry", parsed.registry, error) ||
                   take_value(arguments, i, "--module", parsed.module, error) ||
                   take_value(arguments, i, "--wait", wait_text, error)) {
            // the value is taken; a missing one has set `error`
            if (wait_text && !wait_text->empty() && error.empty()) {
                parsed.wait_seconds = wait_seconds(*wait_text);
                if (!parsed.wait_seconds)
                    error = "--wait needs whole seconds, at most 86400, not " + *wait_text;
            }
        } else if (error.empty()) {
            error = "unknown option " + safe_text::quoted_text(argument, safe_text::quoting::bare) +
                    suggestion(argument, option_names());
        }
    }
    if (context != nullptr) {
        context->json = parsed.json;
        context->command.clear();
        if (!operands.empty() && catalogue::find_command(operands[0]) != nullptr)
            context->command = operands[0];
    }
    // --help and --version answer whatever else the line holds; --help after a command gives
    // that command's help.
    if (help) {
        parsed.what = command_line::action::help;
        if (!operands.empty() && catalogue::find_command(operands[0]) != nullptr) {
            parsed.help_topic = operands[0];
        }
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
    const command_entry* chosen = catalogue::find_command(operands[0]);
    if (chosen == nullptr) {
        error = unknown_command(operands[0]);
        return std::nullopt;
    }
    const std::size_t given = operands.size() - 1;
    if (given < chosen->required_operands || given > chosen->operands.size()) {
        error = operand_problem(*chosen, given);
        return std::nullopt;
    }
    for (const auto& [option, set] : {std::pair<const char*, bool>{"--json", parsed.json},
                                      {"--dry-run", parsed.dry_run},
                                      {"--strict", parsed.strict},
                                      {"--quiet", parsed.quiet}}) {
        if (set && !takes_option(*chosen, option)) {
            error = misplaced_option(option);
            return std::nullopt;
        }
    }
    // --quiet leaves out the very report --json asks for.
    if (parsed.quiet && parsed.json) {
        error = "--quiet and --json do not go together";
        return std::nullopt;
    }
    parsed.what = chosen->what;
    switch (parsed.what) {
    case command_line::action::run_operation:
        parsed.operation = operands[1];
        parsed.file = operands[2];
        break;
    case command_line::action::help:
        if (given == 1) {
            if (catalogue::find_command(operands[1]) == nullptr) {
                error = unknown_command(operands[1]);
                return std::nullopt;
            }
            parsed.help_topic = operands[1];
        }
        break;
    case command_line::action::export_file:
    case command_line::action::import_file:
    case command_line::action::diff:
    case command_line::action::check:
        parsed.file = operands[1];
        break;
    default:
        break;
    }
    return parsed;
}

bool resembles_export_operation(const std::string& word) {
    constexpr char blanks[] = " \t\n\v\f\r";
    const std::size_t first = word.find_first_not_of(blanks);
    if (first == std::string::npos || word == export_operation) return false;
    const std::size_t last = word.find_last_not_of(blanks);
    return nearest_name(std::string_view(word).substr(first, last - first + 1),
                        {export_operation}) != nullptr;
}

}  // namespace cli

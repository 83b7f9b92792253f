#include "host/cli/bash_completion.h"

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/cli/command_catalogue.h"
#include "host/cli/command_line.h"

namespace cli {
namespace {

using namespace catalogue;

// The kind of word the description's placeholders stand for, by the script's names: "none" for a
// word that has no list to offer.
std::string kind_of(const std::string& placeholder) {
    if (placeholder == "FILE" || placeholder == "PATH") return "file";
    if (placeholder == "COMMAND") return "command";
    if (placeholder == "OPERATION") return "operation";
    if (placeholder == "SECONDS") return "none";
    throw std::invalid_argument("the completion has no kind for a word named " + placeholder);
}

// The words go into the script's patterns and lists as they are: only letters, digits and dashes.
std::string plain(const std::string& word) {
    if (word.empty() ||
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") != std::string::npos) {
        throw std::invalid_argument("the completion cannot write the word \"" + word + "\"");
    }
    return word;
}

std::string words(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& word : list) out += (out.empty() ? "" : " ") + plain(word);
    return out;
}

// "    'export 0' | 'run 1') REPLY=file ;;", one arm for each kind, in the order first seen.
std::string case_arms(const std::vector<std::pair<std::string, std::string>>& patterns) {
    std::vector<std::pair<std::string, std::string>> arms;  // kind, its patterns
    for (const auto& [pattern, kind] : patterns) {
        auto arm = arms.begin();
        while (arm != arms.end() && arm->first != kind) ++arm;
        if (arm == arms.end()) {
            arms.emplace_back(kind, pattern);
        } else {
            arm->second += " | " + pattern;
        }
    }
    std::string out;
    for (const auto& [kind, alternatives] : arms) {
        out += "    " + alternatives + ") REPLY=" + kind + " ;;\n";
    }
    return out;
}

// What does not depend on the description: the reading of the words before the cursor.
constexpr char completion_function[] = R"(
# The words before the cursor are read as the command reads them: options, and the values of those
# that take one, anywhere until "--"; the first other word is the command, the rest its operands.
_cloudscan_config() {
    local REPLY cur=${COMP_WORDS[COMP_CWORD]} word command='' operands=0 ended='' expect=''
    local given=' ' option offered='' i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $expect ]]; then
            # bash splits --registry=FILE into three words at the "="
            [[ $word == = ]] && continue
            expect=''
        elif [[ -z $ended && $word == -?* ]]; then
            if [[ $word == -- ]]; then
                ended=1
            else
                given+="${word%%=*} "
                _cloudscan_config_value "$word"
                expect=$REPLY
            fi
        elif [[ -z $command ]]; then
            command=$word
        else
            operands=$((operands + 1))
        fi
    done

    if [[ -n $expect ]]; then
        [[ $cur == = ]] && cur=''
        _cloudscan_config_offer "$expect"
        return 0
    fi
    REPLY=''
    if [[ -n $ended || $cur != -* ]]; then
        if [[ -z $command ]]; then
            REPLY=command
        else
            _cloudscan_config_operand "$command" "$operands"
        fi
    fi
    if [[ -n $REPLY ]]; then
        _cloudscan_config_offer "$REPLY"
    elif [[ -z $ended ]]; then
        # An option, or nothing else is left to give: the command's options and the global ones,
        # each once.
        _cloudscan_config_options "$command"
        for option in $REPLY $_cloudscan_config_global_options; do
            [[ $given == *" $option "* ]] || offered+=" $option"
        done
        mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
    fi
    return 0
}
complete -F _cloudscan_config cloudscan-config
)";

}  // namespace

std::string bash_completion(const std::string& version) {
    std::vector<std::string> command_words;
    std::vector<std::pair<std::string, std::string>> option_arms;
    std::vector<std::pair<std::string, std::string>> operand_arms;
    std::vector<std::pair<std::string, std::string>> value_arms;
    auto add_value = [&value_arms](const option_entry& option) {
        if (*option.value) value_arms.emplace_back(plain(option.name), kind_of(option.value));
    };
    for (const command_entry& command : commands()) {
        command_words.push_back(command.word);
        std::vector<std::string> names;
        for (const option_entry& option : command.options) {
            names.push_back(option.name);
            add_value(option);
        }
        if (!names.empty()) option_arms.emplace_back(plain(command.word), "'" + words(names) + "'");
        for (std::size_t i = 0; i < command.operands.size(); ++i) {
            operand_arms.emplace_back("'" + plain(command.word) + " " + std::to_string(i) + "'",
                                      kind_of(command.operands[i]));
        }
    }
    std::vector<std::string> global_names;
    for (const option_entry& option : global_options()) {
        global_names.push_back(option.name);
        add_value(option);
    }

    std::string out = "# bash completion for " + std::string(program) + " " + version +
                      ": written at build time by completion_tool\n"
                      "# from the command's description, as are its help and man page.\n\n";
    out += "_cloudscan_config_global_options='" + words(global_names) + "'\n\n";
    out +=
        "# The options command $1 takes besides the global ones.\n"
        "_cloudscan_config_options() {\n    case $1 in\n" +
        case_arms(option_arms) + "    *) REPLY='' ;;\n    esac\n}\n\n";
    out +=
        "# The kind of operand $2 (from 0) of command $1; empty past its last.\n"
        "_cloudscan_config_operand() {\n    case \"$1 $2\" in\n" +
        case_arms(operand_arms) + "    *) REPLY='' ;;\n    esac\n}\n\n";
    out +=
        "# The kind of the value option $1 takes; empty for an option without one.\n"
        "_cloudscan_config_value() {\n    case $1 in\n" +
        case_arms(value_arms) + "    *) REPLY='' ;;\n    esac\n}\n\n";
    out +=
        "# Offers the words of kind $1 that begin with $cur.\n"
        "_cloudscan_config_offer() {\n    local prefix=$cur\n    case $1 in\n"
        "    file)\n"
        "        # As typed, but for an opening quote and backslashes; bash quotes what it\n"
        "        # offers and marks directories (only while it runs a completion).\n"
        "        [[ $prefix == [\\\"\\']* ]] && prefix=${prefix:1}\n"
        "        prefix=${prefix//\\\\/}\n"
        "        compopt -o filenames 2>/dev/null || :\n"
        "        mapfile -t COMPREPLY < <(compgen -f -- \"$prefix\")\n"
        "        ;;\n"
        "    command) mapfile -t COMPREPLY < <(compgen -W '" +
        words(command_words) +
        "' -- \"$prefix\") ;;\n"
        "    operation) mapfile -t COMPREPLY < <(compgen -W '" +
        plain(export_operation) + "' -- \"$prefix\") ;;\n    esac\n}\n";
    out += completion_function;
    return out;
}

}  // namespace cli

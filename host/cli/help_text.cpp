#include "host/cli/help_text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace cli {
namespace {

using namespace catalogue;

constexpr std::size_t line_width = 79;
// Where the texts of a list of labels (commands, options, statuses) begin, at most.
constexpr std::size_t widest_label_column = 30;

// `text` broken at blanks into lines of at most line_width, the first starting after `lead`
// (already `column` wide when it is not empty), the others indented to `column`. A word longer
// than a line stands on a line of its own.
std::string wrapped(const std::string& lead, std::size_t column, const std::string& text) {
    std::string out = lead;
    std::size_t line_length = lead.size();
    bool line_has_words = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (line_has_words && line_length + 1 + word.size() > line_width) {
            out += "\n" + std::string(column, ' ');
            line_length = column;
            line_has_words = false;
        }
        if (line_has_words) {
            out += ' ';
            ++line_length;
        } else if (line_length < column) {
            out += std::string(column - line_length, ' ');
            line_length = column;
        }
        out += word;
        line_length += word.size();
        line_has_words = true;
    }
    return out + "\n";
}

struct labelled {
    std::string label;
    std::string text;
};

// Two columns: each label indented by two, its text beside it, or below it when the label is
// too wide for the column.
std::string label_list(const std::vector<labelled>& rows) {
    std::size_t widest = 0;
    for (const labelled& row : rows) {
        if (row.label.size() + 4 <= widest_label_column)
            widest = std::max(widest, row.label.size());
    }
    const std::size_t column = widest + 4;
    std::string out;
    for (const labelled& row : rows) {
        const std::string lead = "  " + row.label;
        if (lead.size() + 2 > column) {
            out += lead + "\n" + wrapped("", column, row.text);
        } else {
            out += wrapped(lead, column, row.text);
        }
    }
    return out;
}

std::string option_label(const option_entry& option) {
    return std::string(option.name) + (*option.value ? " " : "") + option.value;
}

std::vector<labelled> option_rows(const std::vector<option_entry>& options) {
    std::vector<labelled> rows;
    for (const option_entry& option : options) rows.push_back({option_label(option), option.text});
    return rows;
}

// The statuses `command` can end with, or every status for the general help (null).
std::string exit_status_list(const command_entry* command) {
    std::vector<labelled> rows;
    for (const exit_status_entry& entry : exit_statuses()) {
        const std::string text = status_text(entry, command);
        if (!text.empty()) rows.push_back({std::to_string(entry.status), text});
    }
    return "Exit status:\n" + label_list(rows);
}

std::string paragraphs(const std::vector<const char*>& texts, std::size_t indent) {
    std::string out;
    for (const char* text : texts) out += wrapped("", indent, text) + "\n";
    return out;
}

}  // namespace

std::string general_help() {
    std::string out = std::string("Usage: ") + program + " [OPTIONS] COMMAND [ARGUMENTS]\n\n";
    out += paragraphs(description(), 0);

    std::vector<labelled> command_rows;
    for (const command_entry& command : commands()) {
        command_rows.push_back({synopsis(command), command.summary});
    }
    out += "Commands:\n" + label_list(command_rows) + "\n";
    out += "Options:\n" + label_list(option_rows(global_options())) + "\n";
    for (const topic& part : topics()) {
        out += std::string(part.title) + ":\n" + paragraphs(part.paragraphs, 2);
    }
    out += exit_status_list(nullptr) + "\n";
    out += wrapped(
        "", 0, std::string("'") + program + " help COMMAND' tells what a command does, in full.");
    return out;
}

std::string command_help(const command_entry& command) {
    // A synopsis too long for the line goes on below, under its first word.
    const std::string usage = std::string("Usage: ") + program + " [OPTIONS] ";
    std::string out = wrapped(usage, usage.size(), synopsis(command)) + "\n";
    std::string summary = command.summary;
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    out += wrapped("", 0, summary + ".") + "\n";
    out += paragraphs(command.description, 0);
    if (!command.options.empty()) {
        out += std::string("Options of ") + command.word + ":\n" +
               label_list(option_rows(command.options)) + "\n";
    }
    out += "Options of every command:\n" + label_list(option_rows(global_options())) + "\n";
    out += exit_status_list(&command);
    return out;
}

}  // namespace cli

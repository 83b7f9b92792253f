#include "host/cli/man_page.h"

#include <cctype>
#include <vector>

#include "host/cli/command_catalogue.h"

namespace cli {
namespace {

using namespace catalogue;

// Text as roff prints it: a backslash and a minus spelt out, and a line that would start with a
// control character made plain.
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string bold(const std::string& text) { return "\\fB" + roff(text) + "\\fR"; }
std::string italic(const std::string& text) { return "\\fI" + roff(text) + "\\fR"; }

// The option texts of the help start in lower case and end without a full stop; here each is a
// paragraph of its own.
std::string sentence(const std::string& text) {
    std::string out = text;
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    if (!out.empty() && out.back() != '.') out += '.';
    return roff(out);
}

std::string upper(const std::string& text) {
    std::string out;
    for (const char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string option_label(const option_entry& option) {
    return bold(option.name) + (*option.value ? " " + italic(option.value) : "");
}

std::string command_synopsis(const command_entry& command) {
    std::string out = bold(command.word);
    for (const option_entry& option : command.options) out += " [" + option_label(option) + "]";
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        const bool optional = i >= command.required_operands;
        out += std::string(" ") + (optional ? "[" : "") + italic(command.operands[i]) +
               (optional ? "]" : "");
    }
    return out;
}

std::string tagged(const std::string& tag, const std::string& text) {
    return ".TP\n" + tag + "\n" + text + "\n";
}

std::string option_list(const std::vector<option_entry>& options) {
    std::string out;
    for (const option_entry& option : options)
        out += tagged(option_label(option), sentence(option.text));
    return out;
}

// A file entry's directory as the install made it.
std::string directory_of(const file_entry& file, const install_places& places) {
    const std::string directory = file.directory;
    if (directory == "LIBDIR") return places.libdir;
    if (directory == "DATADIR") return places.datadir;
    if (directory == "DOCDIR") return places.docdir;
    return directory;
}

}  // namespace

std::string man_page(const std::string& version, const install_places& places) {
    std::string out = ".TH " + upper(roff(program)) + " 1 \"\" \"" + roff(program) + " " +
                      roff(version) + "\" \"User Commands\"\n";
    // No hyphenation: names such as ImportFromXml stay whole, so a search finds them.
    out += ".nh\n";
    out += ".SH NAME\n" + roff(program) + " \\- " + roff(one_line_description()) + "\n";

    out += ".SH SYNOPSIS\n";
    for (const command_entry& command : commands()) {
        out +=
            bold(program) + " [" + italic("OPTIONS") + "] " + command_synopsis(command) + "\n.br\n";
    }

    out += ".SH DESCRIPTION\n";
    for (const char* paragraph : description()) out += ".PP\n" + roff(paragraph) + "\n";

    out += ".SH COMMANDS\n";
    for (const command_entry& command : commands()) {
        out += tagged(command_synopsis(command), sentence(command.summary));
        for (const char* paragraph : command.description) out += ".IP\n" + roff(paragraph) + "\n";
        if (!command.options.empty()) out += ".RS\n" + option_list(command.options) + ".RE\n";
    }

    out += ".SH OPTIONS\nEvery command takes these, before or after it.\n" +
           option_list(global_options());

    for (const topic& part : topics()) {
        out += ".SH \"" + upper(roff(part.title)) + "\"\n";
        for (const char* paragraph : part.paragraphs) out += ".PP\n" + roff(paragraph) + "\n";
    }

    out += ".SH \"EXIT STATUS\"\n";
    for (const exit_status_entry& entry : exit_statuses()) {
        out += tagged(".B " + std::to_string(entry.status), sentence(status_text(entry, nullptr)));
    }

    out += ".SH ENVIRONMENT\n";
    for (const variable& entry : environment())
        out += tagged(bold(entry.name), sentence(entry.text));

    out += ".SH FILES\n";
    for (const file_entry& file : files()) {
        out += tagged(italic(directory_of(file, places) + "/" + file.name), sentence(file.text));
    }

    out += ".SH EXAMPLES\n";
    for (const example& entry : examples()) {
        // A command line stays one line, as it is typed.
        std::string line = bold(entry.line);
        for (std::size_t at = 0; (at = line.find(' ', at)) != std::string::npos; at += 2)
            line.replace(at, 1, "\\ ");
        out += tagged(line, sentence(entry.text));
    }

    out += ".SH \"SEE ALSO\"\n";
    for (const reference& entry : see_also()) out += tagged(bold(entry.name), sentence(entry.text));
    return out;
}

}  // namespace cli

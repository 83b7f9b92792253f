#include "host/cli/check_report.h"

#include <optional>
#include <string_view>

#include "host/cli/exit_status.h"
#include "host/cli/json_text.h"
#include "host/cli/node_place.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

// How many findings of each severity, in one pass over them.
struct severity_counts {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t notes = 0;
};

severity_counts count(const finding_list& findings) {
    severity_counts n;
    for (const finding_list::entry& f : findings) {
        switch (f.level) {
        case severity::error:
            ++n.errors;
            break;
        case severity::warning:
            ++n.warnings;
            break;
        case severity::note:
            ++n.notes;
            break;
        }
    }
    return n;
}

std::string counted(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

using value = finding_list::value;

void append_json_value(std::string& out, const finding_list::entry& f, const value& v,
                       std::string& scratch) {
    switch (v.shape()) {
    case value::kind::absent:
    case value::kind::none:
        out += "null";
        return;
    case value::kind::number:
        out += std::to_string(v.number());
        return;
    case value::kind::text:
    case value::kind::extension:
        append_json_string(out, f.text_of(v, scratch));
        return;
    case value::kind::list:
        out += json_array(v.items(), json_string);
        return;
    }
}

void append_optional_string(std::string& out, std::string_view text) {
    if (text.empty())
        out += "null";
    else
        append_json_string(out, text);
}

void append_number_or_null(std::string& out, int place) {
    if (place > 0)
        out += std::to_string(place);
    else
        out += "null";
}

// The message with its marks replaced by the texts they stand for.
void append_message(std::string& out, const finding_list::entry& f) {
    const std::string_view message = f.message.view();
    std::string scratch;
    std::size_t from = 0;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        if (c != text_mark && c != stored_mark) continue;
        out.append(message.substr(from, at - from));
        out += safe_text::quoted_excerpt(f.text_of(c == text_mark ? f.text() : f.after(), scratch));
        from = at + 1;
    }
    out.append(message.substr(from));
}

// One finding as an object on lines of its own, each indented by `indent`, put after `out`;
// `file` is already JSON. `element_path` is the finding's, empty for none.
void append_finding(std::string& out, const std::string& file, const finding_list& findings,
                    const finding_list::entry& f, std::string_view element_path,
                    const std::string& indent, std::string& message) {
    std::string scratch;
    const auto field = [&](const char* name) {
        out += ",\n";
        out += indent;
        out += "  \"";
        out += name;
        out += "\": ";
    };
    out += indent;
    out += "{\n";
    out += indent;
    out += "  \"file\": ";
    out += file;
    field("line");
    append_number_or_null(out, f.line);
    field("column");
    append_number_or_null(out, f.column);
    field("severity");
    append_json_string(out, severity_word(f.level));
    field("rule");
    append_json_string(out, findings.rule(f));
    field("element");
    append_optional_string(out, element_path);
    field("setting");
    if (const char* setting = findings.setting(f))
        append_json_string(out, setting);
    else
        out += "null";
    message.clear();
    append_message(message, f);
    field("message");
    append_json_string(out, message);
    const auto value_field = [&](const char* name, const value& v) {
        if (v.shape() == value::kind::absent) return;
        field(name);
        append_json_value(out, f, v, scratch);
    };
    value_field("text", f.text());
    value_field("before", f.before());
    value_field("after", f.after());
    out += "\n";
    out += indent;
    out += "}";
}

}  // namespace

const char* severity_word(severity level) {
    switch (level) {
    case severity::note:
        return "note";
    case severity::warning:
        return "warning";
    case severity::error:
        return "error";
    }
    return "error";
}

namespace {

// The findings at `lowest` severity or above, one a line; `file` is already quoted.
void write_finding_lines(std::ostream& out, const std::string& file, const finding_list& findings,
                         severity lowest) {
    // Each line is put together first and written in one piece: a document can give millions.
    std::string line;
    for (const finding_list::entry& f : findings) {
        if (f.level < lowest) continue;
        line = file;
        line += ':';
        if (f.line > 0) line += std::to_string(f.line) + ':' + std::to_string(f.column) + ':';
        line += ' ';
        line += severity_word(f.level);
        line += ": ";
        append_message(line, f);
        line += " [";
        line += findings.rule(f);
        line += "]\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

}  // namespace

void print_check_report(std::ostream& out, const std::string& path, const finding_list& findings) {
    const std::string file = safe_text::quoted_text(path, safe_text::quoting::bare);
    write_finding_lines(out, file, findings, severity::note);
    if (findings.empty()) {
        out << file << ": nothing to report\n";
        return;
    }
    const severity_counts n = count(findings);
    out << file << ": " << counted(n.errors, "error") << ", " << counted(n.warnings, "warning")
        << ", " << counted(n.notes, "note") << "\n";
}

void write_findings_json(std::ostream& out, const std::string& file, const finding_list& findings,
                         std::size_t indent) {
    if (findings.empty()) {
        out << "[]";
        return;
    }
    const std::string quoted_file = json_string(file);
    const std::string inner(indent + 2, ' ');
    // Each finding is put together first and written in one piece: a document can give millions.
    // The paths come from the document while the list keeps it, else from what was named.
    std::optional<element_namer> namer;
    if (findings.document() != nullptr) namer.emplace();
    std::string text;
    std::string message;
    std::string path_text;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const finding_list::entry& f = findings[i];
        const std::string_view path = namer && f.node != nullptr
                                          ? namer->path_of(*f.node)
                                          : findings.element_path(i, path_text);
        text = i == 0 ? "[\n" : ",\n";
        append_finding(text, quoted_file, findings, f, path, inner, message);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out << "\n" << std::string(indent, ' ') << "]";
}

void print_check_json(std::ostream& out, const std::string& file, const finding_list& findings) {
    const severity_counts n = count(findings);
    out << "{\n  \"file\": " << json_string(file) << ",\n  \"errors\": " << n.errors
        << ",\n  \"warnings\": " << n.warnings << ",\n  \"notes\": " << n.notes
        << ",\n  \"findings\": ";
    write_findings_json(out, file, findings, 2);
    out << "\n}\n";
}

void print_import_findings(std::ostream& out, const std::string& path, const std::string& operand,
                           const finding_list& findings, bool refused) {
    const severity_counts n = count(findings);
    if (n.errors == 0 && n.warnings == 0) return;
    const std::string file = safe_text::quoted_text(path, safe_text::quoting::bare);
    write_finding_lines(out, file, findings, severity::warning);
    std::string counts;
    if (n.errors > 0) counts = counted(n.errors, "error");
    if (n.warnings > 0) counts += (counts.empty() ? "" : ", ") + counted(n.warnings, "warning");
    out << "cloudscan-config: " << file << (refused ? " not imported (--strict): " : ": ") << counts
        << "; 'cloudscan-config check " << safe_text::quoted_text(operand, safe_text::quoting::bare)
        << "' lists " << (n.errors + n.warnings == 1 ? "it" : "them");
    if (n.notes > 0) out << " with " << counted(n.notes, "note");
    out << "\n";
}

std::string finding_message(const finding_list::entry& f) {
    std::string message;
    append_message(message, f);
    return message;
}

int check_status(const finding_list& findings) {
    const severity_counts n = count(findings);
    if (n.errors > 0) return exit_status::check_errors;
    if (n.warnings > 0) return exit_status::check_warnings;
    return exit_status::success;
}

}  // namespace cli

#include "host/cli/check_report.h"

#include <charconv>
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

void append_number(std::string& out, int n) {
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end.ptr);
}

void write_json_value(json_stream& out, const finding_list::entry& f, const value& v,
                      std::string& scratch) {
    switch (v.shape()) {
    case value::kind::absent:
    case value::kind::none:
        out << "null";
        return;
    case value::kind::number:
        out.number(v.number());
        return;
    case value::kind::text:
    case value::kind::extension:
        out.string(f.text_of(v, scratch));
        return;
    case value::kind::list: {
        out << '[';
        const std::vector<std::string>& items = v.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out << ", ";
            out.string(items[i]);
        }
        out << ']';
        return;
    }
    }
}

void write_number_or_null(json_stream& out, int place) {
    if (place > 0)
        out.number(static_cast<unsigned>(place));
    else
        out << "null";
}

// The message with its marks replaced by the texts they stand for; `scratch` holds a text made
// whole.
void append_message(std::string& out, const finding_list::entry& f, std::string& scratch) {
    const std::string_view message = f.message.view();
    std::size_t from = 0;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        if (c != text_mark && c != stored_mark) continue;
        out.append(message.substr(from, at - from));
        safe_text::append_quoted_excerpt(out,
                                         f.text_of(c == text_mark ? f.text() : f.after(), scratch));
        from = at + 1;
    }
    out.append(message.substr(from));
}

// The fields of a finding's object, in their order.
enum class field { line, column, severity, rule, element, setting, message, text, before, after };
constexpr const char* field_names[] = {"line",    "column",  "severity", "rule",   "element",
                                       "setting", "message", "text",     "before", "after"};

// What comes before each field's value on an object's lines indented by `indent` blanks, made
// once for all the findings: the comma that ends the field before, the line break, the indent and
// the name.
class finding_fields {
public:
    explicit finding_fields(std::size_t indent) {
        const std::string inner(indent + 2, ' ');
        open_ = std::string(indent, ' ') + "{\n" + inner + "\"file\": ";
        close_ = "\n" + std::string(indent, ' ') + "}";
        for (std::size_t i = 0; i < std::size(names_); ++i)
            names_[i] = ",\n" + inner + "\"" + field_names[i] + "\": ";
    }
    std::string_view open() const { return open_; }
    std::string_view close() const { return close_; }
    std::string_view operator[](field f) const { return names_[static_cast<std::size_t>(f)]; }

private:
    std::string open_;
    std::string close_;
    std::string names_[std::size(field_names)];
};

// One finding as an object on lines of its own; `file` is already JSON. `element_path` is the
// finding's, empty for none.
void write_finding(json_stream& out, const finding_fields& fields, std::string_view file,
                   const finding_list& findings, const finding_list::entry& f,
                   std::string_view element_path, std::string& message, std::string& scratch) {
    out << fields.open() << file << fields[field::line];
    write_number_or_null(out, f.line);
    out << fields[field::column];
    write_number_or_null(out, f.column);
    out << fields[field::severity];
    out.string(severity_word(f.level)) << fields[field::rule];
    out.string(findings.rule(f)) << fields[field::element];
    if (element_path.empty())
        out << "null";
    else
        out.string(element_path);
    out << fields[field::setting];
    if (const char* setting = findings.setting(f))
        out.string(setting);
    else
        out << "null";
    message.clear();
    append_message(message, f, scratch);
    out << fields[field::message];
    out.string(message);
    const auto value_field = [&](field name, const value& v) {
        if (v.shape() == value::kind::absent) return;
        out << fields[name];
        write_json_value(out, f, v, scratch);
    };
    value_field(field::text, f.text());
    value_field(field::before, f.before());
    value_field(field::after, f.after());
    out << fields.close();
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
    // The lines are put together and written some hundred KiB at a time: a document can give
    // millions.
    constexpr std::size_t written_at = std::size_t{1} << 18;
    std::string lines;
    std::string scratch;
    const auto write = [&] {
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
    };
    for (const finding_list::entry& f : findings) {
        if (f.level < lowest) continue;
        lines += file;
        lines += ':';
        if (f.line > 0) {
            append_number(lines, f.line);
            lines += ':';
            append_number(lines, f.column);
            lines += ':';
        }
        lines += ' ';
        lines += severity_word(f.level);
        lines += ": ";
        append_message(lines, f, scratch);
        lines += " [";
        lines += findings.rule(f);
        lines += "]\n";
        if (lines.size() >= written_at) write();
    }
    write();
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

void write_findings_json(json_stream& out, const std::string& file, const finding_list& findings,
                         std::size_t indent) {
    if (findings.empty()) {
        out << "[]";
        return;
    }
    const std::string quoted_file = json_string(file);
    const finding_fields fields(indent + 2);
    // The paths come from the document while the list keeps it, else from what was named.
    std::optional<element_namer> namer;
    if (findings.document() != nullptr) namer.emplace();
    std::string message;
    std::string scratch;
    std::string path_text;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const finding_list::entry& f = findings[i];
        const std::string_view path = namer && f.node != nullptr
                                          ? namer->path_of(*f.node)
                                          : findings.element_path(i, path_text);
        out << (i == 0 ? "[\n" : ",\n");
        write_finding(out, fields, quoted_file, findings, f, path, message, scratch);
    }
    out << "\n" << std::string(indent, ' ') << "]";
}

void print_check_json(std::ostream& stream, const std::string& file, const finding_list& findings) {
    const severity_counts n = count(findings);
    json_stream out(stream);
    out << "{\n  \"file\": ";
    out.string(file) << ",\n  \"errors\": ";
    out.number(n.errors) << ",\n  \"warnings\": ";
    out.number(n.warnings) << ",\n  \"notes\": ";
    out.number(n.notes) << ",\n  \"findings\": ";
    write_findings_json(out, file, findings, 2);
    out << "\n}\n";
    out.flush();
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
    std::string scratch;
    append_message(message, f, scratch);
    return message;
}

int check_status(const finding_list& findings) {
    const severity_counts n = count(findings);
    if (n.errors > 0) return exit_status::check_errors;
    if (n.warnings > 0) return exit_status::check_warnings;
    return exit_status::success;
}

}  // namespace cli

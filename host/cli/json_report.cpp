#include "host/cli/json_report.h"

#include <string_view>
#include <vector>

#include "host/cli/check_report.h"
#include "host/cli/json_text.h"
#include "host/cli/settings_difference.h"

namespace cli {
namespace {

void write_source(json_stream& out, const trusted_source& source) {
    out << "{\"display_name\": ";
    out.string(source.display_name) << ", \"common_name\": ";
    out.string(source.common_name) << '}';
}

// Items, or pointers to them, as an array on one line.
template <typename Items, typename Write>
void write_array(json_stream& out, const Items& items, Write write) {
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out << ", ";
        write(items[i]);
    }
    out << ']';
}

void write_value(json_stream& out, const setting& s) {
    switch (s.shape) {
    case setting::kind::number:
        out.number(s.number);
        return;
    case setting::kind::list:
        write_array(out, s.items, [&](std::u16string_view item) { out.string(item); });
        return;
    case setting::kind::sources:
        write_array(out, s.sources,
                    [&](const trusted_source& source) { write_source(out, source); });
        return;
    }
}

void write_word(json_stream& out, const setting& s) {
    if (s.meaning.empty())
        out << "null";
    else
        out.string(s.meaning);
}

// One change, each value written as it is made.
void write_change(json_stream& out, const setting_change& change) {
    const char* const field = ",\n      ";
    out << "    {\n      \"setting\": ";
    out.string(change.after->path()) << field << "\"old\": ";
    write_value(out, *change.before);
    out << field << "\"new\": ";
    write_value(out, *change.after);
    const auto item_at = [&](const std::u16string_view* item) { out.string(*item); };
    const auto source_at = [&](const trusted_source* source) { write_source(out, *source); };
    switch (change.after->shape) {
    case setting::kind::number:
        if (change.after->coded) {
            out << field << "\"old_word\": ";
            write_word(out, *change.before);
            out << field << "\"new_word\": ";
            write_word(out, *change.after);
        }
        break;
    case setting::kind::list:
        out << field << "\"removed\": ";
        write_array(out, change.items.removed, item_at);
        out << field << "\"added\": ";
        write_array(out, change.items.added, item_at);
        break;
    case setting::kind::sources:
        out << field << "\"removed\": ";
        write_array(out, change.sources.removed, source_at);
        out << field << "\"added\": ";
        write_array(out, change.sources.added, source_at);
        break;
    }
    out << "\n    }";
}

}  // namespace

std::size_t print_import_json_head(std::ostream& out, const settings_snapshot& before,
                                   const settings_snapshot& after, import_mode mode,
                                   const std::string& file, const std::string& registry_file,
                                   bool refused) {
    const std::vector<setting_change> changes = differences(before, after);
    out << "{\n  \"file\": " << json_string(file)
        << ",\n  \"dry_run\": " << (mode == import_mode::dry_run ? "true" : "false")
        << ",\n  \"registry_file\": "
        << (registry_file.empty() ? "null" : json_string(registry_file))
        << ",\n  \"refused\": " << (refused ? "true" : "false")
        << ",\n  \"changed\": " << (changes.empty() ? "false" : "true") << ",\n  \"changes\": [";
    json_stream json(out);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        json << (i == 0 ? "\n" : ",\n");
        write_change(json, changes[i]);
    }
    json << (changes.empty() ? "]" : "\n  ]") << ",\n  \"findings\": ";
    json.flush();
    return changes.size();
}

void print_import_json_findings(std::ostream& out, const std::string& file,
                                const finding_list& findings) {
    write_findings_json(out, file, findings, 2);
    out << "\n}\n";
}

std::size_t print_import_json(std::ostream& out, const settings_snapshot& before,
                              const settings_snapshot& after, import_mode mode,
                              const std::string& file, const std::string& registry_file,
                              const finding_list& findings, bool refused) {
    const std::size_t changed =
        print_import_json_head(out, before, after, mode, file, registry_file, refused);
    print_import_json_findings(out, file, findings);
    return changed;
}

}  // namespace cli

#include "host/cli/settings_report.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/json_text.h"
#include "host/cli/settings_difference.h"
#include "host/cli/utf16.h"
#include "settings/section.h"
#include "settings/settings_key.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

std::string count_of(std::size_t count, const char* one, const char* many) {
    if (count == 0) return "none";
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void append_item_text(std::string& out, std::u16string_view item, std::string& scratch) {
    scratch.clear();
    append_utf8(item, scratch);
    safe_text::append_quoted_text(out, scratch);
}

void append_source_text(std::string& out, std::u16string_view display_name,
                        std::u16string_view common_name, std::string& scratch) {
    append_item_text(out, display_name, scratch);
    out += ", common name ";
    append_item_text(out, common_name, scratch);
}

namespace {

// Lines put together and written some hundred KiB at a time: a list can hold millions of items.
// Items and trusted sources are spelt by the one quoting.
class line_writer {
public:
    explicit line_writer(std::ostream& out) : out_(out) {}
    ~line_writer() { write(); }
    line_writer(const line_writer&) = delete;
    line_writer& operator=(const line_writer&) = delete;

    line_writer& operator<<(std::string_view text) {
        lines_ += text;
        return *this;
    }
    line_writer& value(std::u16string_view item) {
        append_item_text(lines_, item, scratch_);
        return *this;
    }
    line_writer& value(const trusted_source& source) {
        append_source_text(lines_, source.display_name, source.common_name, scratch_);
        return *this;
    }
    template <typename Item>
    line_writer& value(const Item* item) {
        return value(*item);
    }
    // One line for each of `items`, after `prefix`.
    template <typename Items>
    void lines(std::string_view prefix, const Items& items) {
        for (const auto& item : items) {
            (*this << prefix).value(item);
            end_line();
        }
    }
    void end_line() {
        lines_ += '\n';
        if (lines_.size() >= written_at) write();
    }

private:
    static constexpr std::size_t written_at = std::size_t{1} << 18;
    void write() {
        out_.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
        lines_.clear();
    }

    std::ostream& out_;
    std::string lines_;
    std::string scratch_;
};

// The value on the setting's own line: a number with its word, or the size of a list.
std::string headline_value(const setting& s) {
    switch (s.shape) {
    case setting::kind::number:
        return number_with_word(s.number, s.meaning);
    case setting::kind::list:
        return count_of(s.items.size(), "item", "items");
    case setting::kind::sources:
        return count_of(s.sources.size(), "entry", "entries");
    }
    return {};
}

// A list one item a line, indented below its member.
template <typename Item, typename Write>
void write_json_list(json_stream& out, const std::vector<Item>& items, std::string_view indent,
                     Write write) {
    if (items.empty()) {
        out << "[]";
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i == 0 ? "\n" : ",\n") << indent << "  ";
        write(items[i]);
    }
    out << '\n' << indent << ']';
}

void write_json_value(json_stream& out, const setting& s, std::string_view indent) {
    switch (s.shape) {
    case setting::kind::number:
        out.number(s.number);
        return;
    case setting::kind::list:
        write_json_list(out, s.items, indent, [&](std::u16string_view item) { out.string(item); });
        return;
    case setting::kind::sources:
        write_json_list(out, s.sources, indent, [&](const trusted_source& source) {
            out << "{\"display_name\": ";
            out.string(source.display_name) << ", \"common_name\": ";
            out.string(source.common_name) << '}';
        });
        return;
    }
}

}  // namespace

std::string number_with_word(uint32_t number, std::string_view word) {
    std::string out = std::to_string(number);
    if (!word.empty()) {
        out += " (";
        out += word;
        out += ')';
    }
    return out;
}

std::string number_with_word(const section::element& description, uint32_t number) {
    const vocabulary::term* word = description.word_for(number);
    return number_with_word(number, word != nullptr ? word->utf8 : "");
}

void print_settings(std::ostream& stream, const settings_snapshot& settings) {
    line_writer out(stream);
    for (const setting& s : settings) {
        out << s.path() << ": " << headline_value(s);
        out.end_line();
        out.lines("  ", s.items);
        out.lines("  ", s.sources);
    }
}

void print_settings_json(std::ostream& stream, const settings_snapshot& settings) {
    json_stream out(stream);
    out << '{';
    std::string_view open_group;
    bool first_in_object = true;
    for (const setting& s : settings) {
        if (!open_group.empty() && open_group != s.group) {
            out << "\n  }";
            open_group = {};
            first_in_object = false;
        }
        if (open_group.empty() && !s.group.empty()) {
            out << (first_in_object ? "\n" : ",\n") << "  ";
            out.string(s.group) << ": {";
            open_group = s.group;
            first_in_object = true;
        }
        const std::string_view indent = !open_group.empty() ? "    " : "  ";
        out << (first_in_object ? "\n" : ",\n") << indent;
        out.string(s.name) << ": ";
        write_json_value(out, s, indent);
        // Beside the number, not instead of it: readers of the number stay as they are.
        if (s.coded) {
            out << ",\n" << indent;
            out.string(std::string(s.name) + "_word") << ": ";
            if (s.meaning.empty())
                out << "null";
            else
                out.string(s.meaning);
        }
        first_in_object = false;
    }
    if (!open_group.empty()) out << "\n  }";
    out << "\n}\n";
    out.flush();
}

std::size_t print_import_report(std::ostream& out, const settings_snapshot& before,
                                const settings_snapshot& after, import_mode mode,
                                const std::string& registry_file) {
    const std::vector<setting_change> changes = differences(before, after);
    const bool dry = mode == import_mode::dry_run;
    // Where the registry is the system's there is no file: the dry run leaves the key alone.
    const std::string left_alone =
        "(dry run: " +
        (registry_file.empty()
             ? std::string("the registry key ") + settings_key::full_name
             : "the registry file " +
                   safe_text::quoted_text(registry_file, safe_text::quoting::bare)) +
        " is left as it was)";
    if (changes.empty()) {
        out << (dry ? "Nothing would change " + left_alone + ".\n" : "Nothing changed.\n");
        return 0;
    }
    out << changes.size() << (changes.size() == 1 ? " setting " : " settings ")
        << (dry ? "would change " + left_alone + ":\n" : "changed:\n");
    line_writer lines(out);
    for (const setting_change& change : changes) {
        lines << "  " << change.after->path() << ": " << headline_value(*change.before) << " -> "
              << headline_value(*change.after);
        lines.end_line();
        lines.lines("    - ", change.items.removed);
        lines.lines("    - ", change.sources.removed);
        lines.lines("    + ", change.items.added);
        lines.lines("    + ", change.sources.added);
        if (change.items.reordered || change.sources.reordered) {
            lines << "    kept, in a new order: ";
            bool first = true;
            for (const std::u16string_view* item : change.items.kept) {
                (lines << (first ? "" : ", ")).value(item);
                first = false;
            }
            for (const trusted_source* source : change.sources.kept) {
                (lines << (first ? "" : "; ")).value(source);
                first = false;
            }
            lines.end_line();
        }
    }
    return changes.size();
}

}  // namespace cli

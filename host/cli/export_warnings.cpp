#include "host/cli/export_warnings.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "document/config_document.h"
#include "host/cli/settings_report.h"
#include "host/cli/utf16.h"
#include "import/reading_observer.h"
#include "import/section_location.h"
#include "import/section_reader.h"
#include "platform/codepage.h"
#include "settings/korvel.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "settings/section.h"
#include "settings/vocabulary.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

using section::kind;

std::string shown(std::u16string_view text) {
    std::string out;
    std::string scratch;
    append_item_text(out, text, scratch);
    return out;
}

std::string shown_source(std::u16string_view display_name, std::u16string_view common_name) {
    std::string out;
    std::string scratch;
    append_source_text(out, display_name, common_name, scratch);
    return out;
}

std::u16string_view first_item(const char16_t* list) { return list != nullptr ? list : u""; }

// Pairs each value the reader reads with the current value the export wrote it from, and says
// each one the reader would not store as it is.
class export_reading final : public reading_observer {
public:
    export_reading(const cloudscan_settings& current, std::vector<std::string>& said)
        : current_(current), said_(said) {}

    void value_read(const TiXmlElement&, const section::element& d, const std::u16string*, uint32_t,
                    uint32_t after) override {
        const uint32_t value = current_.*d.number;
        if (after != value)
            say(d, number_with_word(d, value),
                "would store " + number_with_word(d, after) + " instead");
    }

    // The list is one text: what each lost item became is not its own, so each is told with the
    // items the import would store that the current list lacks.
    void list_read(const TiXmlElement&, const section::element& d, std::u16string_view,
                   const char16_t* stored, std::size_t) override {
        if (stored == nullptr) return;
        const std::vector<std::u16string_view> before = multi_string_views(current_.*d.block);
        const std::vector<std::u16string_view> after = multi_string_views(stored);
        if (before == after) return;
        // As multisets: an item twice before and once after is lost once.
        std::unordered_map<std::u16string_view, std::size_t> unmatched;
        for (const std::u16string_view item : after) ++unmatched[item];
        std::vector<std::u16string_view> removed;
        for (const std::u16string_view item : before) {
            std::size_t& count = unmatched[item];
            if (count > 0)
                --count;
            else
                removed.push_back(item);
        }
        std::string instead;
        for (const std::u16string_view item : after) {
            std::size_t& count = unmatched[item];
            if (count == 0) continue;
            --count;
            instead += (instead.empty() ? "" : ", ") + shown(item);
        }
        const std::string outcome = instead.empty() ? "would drop"
                                    : removed.size() == 1
                                        ? "would store as " + instead + " instead"
                                        : "would not keep (the list would gain " + instead + ")";
        for (const std::u16string_view item : removed) say(d, shown(item), outcome);
        if (removed.empty()) say_of_list(d);
    }

    void path_read(const TiXmlNode&, const section::element& d, std::u16string_view,
                   path_verdict verdict, std::u16string_view stored) override {
        if (&d != paths_of_) {
            paths_of_ = &d;
            next_path_ = first_item(current_.*d.block);
            path_index_ = 0;
        }
        // Past the last value: the one empty item of an empty list.
        if (next_path_.empty()) return;
        const std::u16string_view value = next_path_;
        next_path_ = std::u16string_view(value.data() + value.size() + 1);
        const std::size_t index = path_index_++;
        if (verdict != path_verdict::kept) {
            say(d, shown(value), "would drop");
            changed_paths_.push_back({&d, index, std::nullopt});
        } else if (stored != value) {
            say(d, shown(value), "would store " + shown(stored) + " instead");
            changed_paths_.push_back({&d, index, std::u16string(stored)});
        }
    }

    void source_read(const TiXmlNode&, std::u16string_view display_name,
                     std::u16string_view common_name, std::size_t display_units,
                     std::size_t common_units) override {
        if (next_source_ >= current_.trusted_source_count || current_.trusted_sources == nullptr)
            return;
        const trusted_source_entry& entry = current_.trusted_sources[next_source_++];
        const std::u16string display = name_field_text(entry.display_name);
        const std::u16string common = name_field_text(entry.common_name);
        const section::element& d = section::trusted_sources_element();
        const std::u16string_view display_kept = display_name.substr(0, display_units);
        const std::u16string_view common_kept = common_name.substr(0, common_units);
        if (display_units == 0 || common_units == 0)
            say(d, shown_source(display, common), "would drop");
        else if (display_kept != display || common_kept != common)
            say(d, shown_source(display, common),
                "would store " + shown_source(display_kept, common_kept) + " instead");
    }

    // Once the section is read: a list of paths that the import would store otherwise than its
    // values one by one, each as it is or as told, in their order.
    void section_read(const cloudscan_settings& stored) {
        for (const section::element& d : section::elements) {
            if (d.what != kind::paths) continue;
            auto change = std::find_if(changed_paths_.begin(), changed_paths_.end(),
                                       [&d](const changed_path& c) { return c.list == &d; });
            std::u16string_view kept = first_item(stored.*d.block);
            bool same = true;
            std::size_t index = 0;
            for (std::u16string_view value = first_item(current_.*d.block); same && !value.empty();
                 value = std::u16string_view(value.data() + value.size() + 1), ++index) {
                std::optional<std::u16string_view> becomes = value;
                if (change != changed_paths_.end() && change->list == &d &&
                    change->index == index) {
                    becomes = change->stored ? std::optional<std::u16string_view>(*change->stored)
                                             : std::nullopt;
                    ++change;
                }
                if (!becomes) continue;
                same = kept == *becomes;
                if (!kept.empty()) kept = std::u16string_view(kept.data() + kept.size() + 1);
            }
            if (!same || !kept.empty()) say_of_list(d);
        }
    }

private:
    void say(const section::element& d, const std::string& value, const std::string& outcome) {
        said_.push_back(section::path_of(d) + " holds " + value +
                        ", which a later import of this export " + outcome);
    }

    void say_of_list(const section::element& d) {
        said_.push_back(section::path_of(d) +
                        " holds values that a later import of this export would store in another "
                        "order or number");
    }

    const cloudscan_settings& current_;
    std::vector<std::string>& said_;
    // The values of a list of paths that the import would drop (no stored form) or change.
    struct changed_path {
        const section::element* list;
        std::size_t index;
        std::optional<std::u16string> stored;
    };
    std::vector<changed_path> changed_paths_;
    const section::element* paths_of_ = nullptr;
    std::u16string_view next_path_;
    std::size_t path_index_ = 0;
    uint32_t next_source_ = 0;
};

// The section the export wrote: the root's last child of that name.
const TiXmlElement* written_section(const TiXmlDocument& document) {
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) return nullptr;
    const TiXmlElement* found = nullptr;
    for (const TiXmlElement* child = root->FirstChildElement(vocabulary::section.utf8);
         child != nullptr; child = child->NextSiblingElement(vocabulary::section.utf8))
        found = child;
    return found;
}

}  // namespace

std::vector<std::string> values_an_import_would_change(const std::string& file) {
    std::vector<std::string> said;
    const std::optional<std::u16string> wide = from_utf8(file);
    platform::heap_block<char> path;
    if (!wide || !platform::ansi_path(wide->c_str(), 0, path)) return said;
    TiXmlDocument document(path != nullptr ? path.get() : "");
    path.reset();
    if (!load_config_document(document)) return said;
    const TiXmlElement* section = written_section(document);
    if (section == nullptr) return said;
    // The export replaces only the first of several sections under the root; an import reads the
    // first that is left, which the values of the written one then do not reach.
    std::string version;
    const TiXmlElement* imported = locate_cloudscan_section(document, version).section;
    if (imported != section) {
        said.push_back("the document holds another " + std::string(vocabulary::section.utf8) +
                       " section before the one written, which a later import of this export "
                       "would read instead");
        return said;
    }

    korvel_record current;
    if (cfg_get_cloudscan_settings(&current.get(), 0) != 0) return said;
    export_reading reading(current.get(), said);
    read_enabled_switch(*section, &reading);
    korvel_record stored;
    read_cloudscan_section(*section, stored.get(), &reading);
    reading.section_read(stored.get());
    return said;
}

}  // namespace cli

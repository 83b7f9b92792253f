#include "import/section_reader.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "import/element_lookup.h"
#include "import/element_text.h"
#include "import/path_normalisation.h"
#include "import/path_order.h"
#include "settings/korvel.h"
#include "platform/crt.h"
#include "settings/vocabulary.h"

namespace {

using vocabulary::term;

constexpr char16_t flag_on[] = u"1";
constexpr char16_t flag_off[] = u"0";
constexpr std::size_t name_limit = trusted_source_name_units - 1;

// The strings, already in ascending order and distinct, as a multi-string block on the runtime
// heap; two NULs for none, null when the block cannot be had. `ahead` strings ahead of the one
// copied are fetched into the cache early: a long sorted list lies all over memory.
template <typename Strings>
char16_t* multi_string_block(const Strings& strings) {
    if (strings.empty()) return static_cast<char16_t*>(platform::crt_calloc(2, sizeof(char16_t)));
    std::size_t units = 1;
    for (const std::u16string_view item : strings) units += item.size() + 1;
    auto* block = static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    std::size_t next = 0;
    if constexpr (std::is_same_v<Strings, std::vector<std::u16string_view>>) {
        constexpr std::size_t ahead = 8;
        for (std::size_t i = 0; i < strings.size(); ++i) {
#if defined(__GNUC__)
            if (i + ahead < strings.size()) __builtin_prefetch(strings[i + ahead].data());
#endif
            std::memcpy(block + next, strings[i].data(), strings[i].size() * sizeof(char16_t));
            next += strings[i].size() + 1;
        }
    } else {
        for (const std::u16string_view item : strings) {
            std::memcpy(block + next, item.data(), item.size() * sizeof(char16_t));
            next += item.size() + 1;
        }
    }
    return block;
}

const TiXmlElement* child(const TiXmlNode* parent, const term& name) {
    return child_element(parent, name.utf8);
}

// Runs one step of the merge. Memory running out inside it drops that one value: each step
// writes the record only once it has everything it needs, so its fields stay as they were.
template <typename Step>
void guarded(Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
    }
}

// An absent element leaves its field as loaded; only a present one is read (and may become 0).
void read_number_child(const TiXmlNode* parent, const term& name, uint32_t& field) {
    guarded([&] {
        if (const TiXmlElement* element = child(parent, name)) read_element_number(element, field);
    });
}

void read_flag_child(const TiXmlNode* parent, const term& name, uint32_t& field) {
    guarded([&] { read_element_flag(child(parent, name), field); });
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// How much of a name goes into its field: at most 260 code units, the rest of the zero-filled
// field staying NUL. A cut that would split a surrogate pair is made one unit earlier, so no half
// character is stored.
std::size_t stored_name_units(const std::u16string& text) {
    std::size_t units = std::min(text.size(), name_limit);
    if (units < text.size() && is_high_surrogate(text[units - 1]) && is_low_surrogate(text[units])) --units;
    return units;
}

void read_notification_type(const TiXmlElement& section, cloudscan_settings& record) {
    const TiXmlElement* element = child(&section, vocabulary::notification_type);
    if (element == nullptr) return;
    read_element_number(element, record.notification_type);
    if (record.notification_type > 2) record.notification_type = 0;
}

void read_type(const TiXmlElement& section, cloudscan_settings& record) {
    std::u16string text;
    if (!read_element_text(child(&section, vocabulary::type), text)) return;
    if (text == vocabulary::type_appliance.wide)
        record.type = 0;
    else if (text == vocabulary::type_cloud.wide)
        record.type = 1;
}

void read_action(const TiXmlElement& remediation, cloudscan_settings& record) {
    const TiXmlElement* element = child(&remediation, vocabulary::action);
    if (element == nullptr) return;
    std::u16string text;
    read_element_text(element, text);
    const std::u16string word = lower_case_copy(text);
    if (word == vocabulary::action_quarantine.wide)
        record.action = 2;
    else if (word == vocabulary::action_alert.wide)
        record.action = 1;
}

void read_on_error(const TiXmlElement& remediation, cloudscan_settings& record) {
    const TiXmlElement* element = child(&remediation, vocabulary::on_error);
    if (element == nullptr) return;
    std::u16string text;
    read_element_text(element, text);
    record.on_error = lower_case_copy(text) == vocabulary::on_error_allow.wide ? 0 : 1;
}

void read_custom_extensions(const TiXmlElement& group, cloudscan_settings& record) {
    const TiXmlElement* element = child(&group, vocabulary::custom_extensions);
    if (element == nullptr) return;
    std::u16string text;
    read_element_text(element, text);
    char16_t* block = nullptr;
    if (split_comma_list(&block, text.c_str()) == 0) replace_owned_block(record.custom_extensions, block);
}

// Every child node of the first "trusted_sources" is an entry, whatever its name or kind; one is
// accepted when both of its names are non-empty. The list is replaced only once every entry and
// the new array are in hand: when memory runs out, the loaded list stays whole. The accepted
// names are kept one after another in one buffer until the array is made, not in entries of
// 1044 bytes each.
void read_trusted_sources(const TiXmlElement& exceptions, cloudscan_settings& record) {
    const TiXmlNode* list = exceptions.FirstChild(vocabulary::trusted_sources.utf8);
    if (list == nullptr) return;

    std::u16string names;                         // display name, then common name, per entry
    std::vector<std::pair<std::size_t, std::size_t>> lengths;  // in units, per accepted entry
    std::u16string display, common;
    for (const TiXmlNode* candidate = list->FirstChild(); candidate != nullptr;
         candidate = candidate->NextSibling()) {
        read_element_text(child(candidate, vocabulary::display_name), display);
        read_element_text(child(child(candidate, vocabulary::signing_cert), vocabulary::common_name), common);
        const std::size_t display_units = stored_name_units(display);
        const std::size_t common_units = stored_name_units(common);
        if (display_units == 0 || common_units == 0) continue;
        names.append(display, 0, display_units).append(common, 0, common_units);
        lengths.emplace_back(display_units, common_units);
    }

    // No entries need no memory: a null array with a count of 0 is an empty list too.
    auto* array = static_cast<trusted_source_entry*>(
        platform::crt_calloc(lengths.size(), sizeof(trusted_source_entry)));
    if (array == nullptr && !lengths.empty()) return;
    const char16_t* next = names.data();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const auto [display_units, common_units] = lengths[i];
        std::memcpy(array[i].display_name, next, display_units * sizeof(char16_t));
        std::memcpy(array[i].common_name, next + display_units, common_units * sizeof(char16_t));
        next += display_units + common_units;
    }
    platform::crt_free(record.trusted_sources);
    record.trusted_sources = array;
    record.trusted_source_count = static_cast<uint32_t>(lengths.size());
}

// The value of the element's text by the rule of read_element_text: of its one child node when
// that node is text (a CDATA section included); null otherwise.
const char* text_value(const TiXmlElement* element) {
    if (element == nullptr) return nullptr;
    const TiXmlNode* only = element->FirstChild();
    if (only == nullptr || only != element->LastChild() || only->ToText() == nullptr) return nullptr;
    return only->Value();
}

// Text that grows in blocks that never move, so views of it stay valid while it grows. Cleared,
// it keeps its blocks for the next list, whose pages are then already in place.
class text_arena {
public:
    // Room for `units` more units at the end; `keep` then keeps as many of them as were used.
    char16_t* reserve(std::size_t units) {
        while (current_ < blocks_.size() && blocks_[current_].size - used_ < units) {
            ++current_;
            used_ = 0;
        }
        if (current_ == blocks_.size()) {
            const std::size_t size =
                std::max(units, blocks_.empty() ? first_block_units : std::min(blocks_.back().size * 2, largest_block_units));
            blocks_.push_back({std::unique_ptr<char16_t[]>(new char16_t[size]), size});
            used_ = 0;
        }
        return blocks_[current_].units.get() + used_;
    }
    void keep(std::size_t units) { used_ += units; }
    void clear() {
        current_ = 0;
        used_ = 0;
    }

private:
    static constexpr std::size_t first_block_units = std::size_t{1} << 14;
    static constexpr std::size_t largest_block_units = std::size_t{1} << 22;
    struct block {
        std::unique_ptr<char16_t[]> units;
        std::size_t size;
    };
    std::vector<block> blocks_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
};

// The working memory of the folder and file lists, handed from the one to the other.
struct path_list_memory {
    text_arena text;
    std::vector<std::u16string_view> paths;
};

// Folders and files: each item's text is brought into its stored form, and the accepted paths,
// in ordinal order with equal ones merged, are stored. That is the set of stored forms of the
// distinct candidates, so the same list as merging the candidates in a set first and adding each
// accepted one to a second set. Each item's text is converted straight into the arena, and its
// stored form (a part of it) is sorted as a view, which spares a string and a tree node per path.
// An absent list, or one without usable items, stores an empty list.
void read_path_list(const TiXmlElement& exceptions, const term& list_name, const term& item_name,
                    bool folder_paths, path_list_memory& memory, char16_t*& field) {
    memory.text.clear();
    memory.paths.clear();
    if (const TiXmlNode* list = exceptions.FirstChild(list_name.utf8)) {
        for (const TiXmlNode* node = list->FirstChild(item_name.utf8); node != nullptr;
             node = node->NextSibling(item_name.utf8)) {
            const TiXmlElement* item = node->ToElement();
            if (item == nullptr) continue;
            const char* value = text_value(item);
            const std::size_t bytes = value != nullptr ? std::strlen(value) : 0;
            // A folder may take a backslash more.
            char16_t* const units = memory.text.reserve(bytes + 1);
            std::size_t length = value != nullptr ? write_utf8_as_wide(value, bytes, units) : 0;
            if (folder_paths) {
                if (length == 0) continue;
                if (units[length - 1] != u'\\') units[length++] = u'\\';
            }
            if (const std::optional<std::u16string_view> form = stored_path_form({units, length})) {
                memory.text.keep(length);
                memory.paths.push_back(*form);
            }
        }
    }
    sort_distinct(memory.paths);
    replace_owned_block(field, multi_string_block(memory.paths));
}

}  // namespace

bool read_element_text(const TiXmlElement* element, std::u16string& text) {
    text.clear();
    const char* value = text_value(element);
    if (value == nullptr) return false;
    append_utf8_as_wide(text, value);
    return true;
}

bool read_element_number(const TiXmlElement* element, uint32_t& destination) {
    std::u16string text;
    const bool has_text = read_element_text(element, text);
    destination = 0;
    if (element == nullptr) return false;
    if (has_text) destination = number_from_text(text.c_str());
    return true;
}

bool read_element_flag(const TiXmlElement* element, uint32_t& destination) {
    std::u16string text;
    if (!read_element_text(element, text)) return false;
    if (platform::crt_wcsicmp(text.c_str(), flag_on) == 0)
        destination = 1;
    else if (platform::crt_wcsicmp(text.c_str(), flag_off) == 0)
        destination = 0;
    return true;
}

char16_t* multi_string_from_set(const std::set<std::u16string>& strings) { return multi_string_block(strings); }

void read_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record) {
    std::memset(&record, 0, sizeof record);
    cfg_get_cloudscan_settings(&record, 0);

    guarded([&] { read_notification_type(section, record); });
    read_number_child(&section, vocabulary::detect_level, record.detect_level);
    guarded([&] { read_type(section, record); });
    read_number_child(&section, vocabulary::response_timeout, record.response_timeout);

    if (const TiXmlElement* when = child(&section, vocabulary::when)) {
        read_number_child(when, vocabulary::executables_on_removable_media, record.executables_on_removable_media);
        read_number_child(when, vocabulary::executables_on_mapped_nw_drives, record.executables_on_mapped_nw_drives);
        read_number_child(when, vocabulary::web_downloads, record.web_downloads);
        read_number_child(when, vocabulary::email_downloads, record.email_downloads);
    }

    if (const TiXmlElement* remediation = child(&section, vocabulary::remediation)) {
        guarded([&] { read_action(*remediation, record); });
        guarded([&] { read_on_error(*remediation, record); });
    }

    if (const TiXmlElement* group = child(&section, vocabulary::submit_by_extensions)) {
        read_flag_child(group, vocabulary::submit_by_extensions_enabled, record.submit_by_extensions_enabled);
        read_flag_child(group, vocabulary::use_custom_extensions, record.use_custom_extensions);
        guarded([&] { read_custom_extensions(*group, record); });
    }

    if (const TiXmlElement* exceptions = child(&section, vocabulary::exceptions)) {
        read_number_child(exceptions, vocabulary::exclude_files_from_trusted_sources,
                          record.exclude_files_from_trusted_sources);
        read_number_child(exceptions, vocabulary::exclude_files_and_folders, record.exclude_files_and_folders);
        guarded([&] { read_trusted_sources(*exceptions, record); });
        path_list_memory memory;
        guarded([&] {
            read_path_list(*exceptions, vocabulary::folders, vocabulary::folder, true, memory, record.folders);
        });
        guarded([&] {
            read_path_list(*exceptions, vocabulary::files, vocabulary::file, false, memory, record.files);
        });
    }
}

#include "import/section_reader.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "import/accepted_paths.h"
#include "import/element_lookup.h"
#include "import/element_text.h"
#include "import/path_normalisation.h"
#include "import/reading_observer.h"
#include "platform/heap.h"
#include "settings/korvel.h"
#include "settings/section.h"
#include "settings/vocabulary.h"

namespace {

using section::reading;
using vocabulary::term;

constexpr std::u16string_view flag_on = u"1";
constexpr std::u16string_view flag_off = u"0";
constexpr std::size_t name_limit = trusted_source_name_units - 1;

const TiXmlElement* child(const TiXmlNode* parent, const term& name) {
    return child_element(parent, name.utf8);
}

// The value of the element's text by the rule of read_element_text: of its one child node when
// that node is text (a CDATA section included); null otherwise.
const char* text_value(const TiXmlElement* element) {
    if (element == nullptr) return nullptr;
    const TiXmlNode* only = element->FirstChild();
    if (only == nullptr || only != element->LastChild() || only->ToText() == nullptr)
        return nullptr;
    return only->Value();
}

// Runs one element's reading. Memory running out inside it drops that one value: each reading
// writes the record only once it has everything it needs, so its fields stay as they were.
template <typename Step>
void guarded(Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
    }
}

std::optional<uint32_t> word_number(const section::element& description, std::u16string_view text) {
    for (std::size_t i = 0; i < description.word_count; ++i)
        if (text == description.words[i].text->wide) return description.words[i].number;
    return std::nullopt;
}

// A flag, number or word element, read into its field.
void read_value(const TiXmlElement& element, const section::element& description,
                cloudscan_settings& record, reading_observer* observer) {
    std::u16string text;
    const bool has_text = read_element_text(&element, text);
    const std::u16string* read = has_text ? &text : nullptr;
    uint32_t& field = record.*description.number;
    const uint32_t before = field;
    if (const std::optional<uint32_t> value = value_from_text(description, read)) field = *value;
    if (observer != nullptr) observer->value_read(element, description, read, before, field);
}

// The comma form of a list. A block that cannot be made leaves the loaded list.
void read_list(const TiXmlElement& element, const section::element& description,
               cloudscan_settings& record, reading_observer* observer) {
    std::u16string text;
    read_element_text(&element, text);
    comma_list_result list = split_comma_list(text.c_str());
    const char16_t* stored = list.block.get();
    if (list.outcome == comma_list_outcome::done)
        replace_owned_block(record.*description.block, std::move(list.block));
    if (observer != nullptr)
        observer->list_read(element, description, text, stored, list.empty_items);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// How much of a name goes into its field: at most 260 code units, the rest of the zero-filled
// field staying NUL. A cut that would split a surrogate pair is made one unit earlier, so no half
// character is stored.
std::size_t stored_name_units(const std::u16string& text) {
    std::size_t units = std::min(text.size(), name_limit);
    if (units < text.size() && is_high_surrogate(text[units - 1]) && is_low_surrogate(text[units]))
        --units;
    return units;
}

// Every child node of the first "trusted_sources" node is an entry, whatever its name or kind; one
// is accepted when both of its names are non-empty. The list is replaced only once every entry and
// the new array are in hand: when memory runs out, the loaded list stays whole. The accepted
// names are kept one after another in one buffer until the array is made, not in entries of
// 1044 bytes each.
void read_trusted_sources(const TiXmlNode& list, cloudscan_settings& record,
                          reading_observer* observer) {
    std::u16string names;                                      // display name, then common name
    std::vector<std::pair<std::size_t, std::size_t>> lengths;  // in units, per accepted entry
    std::u16string display, common;
    for (const TiXmlNode* candidate = list.FirstChild(); candidate != nullptr;
         candidate = candidate->NextSibling()) {
        read_element_text(child(candidate, vocabulary::display_name), display);
        read_element_text(
            child(child(candidate, vocabulary::signing_cert), vocabulary::common_name), common);
        const std::size_t display_units = stored_name_units(display);
        const std::size_t common_units = stored_name_units(common);
        if (observer != nullptr)
            observer->source_read(*candidate, display, common, display_units, common_units);
        if (display_units == 0 || common_units == 0) continue;
        names.append(display, 0, display_units).append(common, 0, common_units);
        lengths.emplace_back(display_units, common_units);
    }

    // No entries need no memory: a null array with a count of 0 is an empty list too.
    platform::heap_block<trusted_source_entry> array(static_cast<trusted_source_entry*>(
        platform::crt_calloc(lengths.size(), sizeof(trusted_source_entry))));
    if (array == nullptr && !lengths.empty()) return;
    const char16_t* next = names.data();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const auto [display_units, common_units] = lengths[i];
        std::memcpy(array.get()[i].display_name, next, display_units * sizeof(char16_t));
        std::memcpy(array.get()[i].common_name, next + display_units,
                    common_units * sizeof(char16_t));
        next += display_units + common_units;
    }
    platform::crt_free(record.trusted_sources);
    record.trusted_sources = array.release();
    record.trusted_source_count = static_cast<uint32_t>(lengths.size());
}

// Folders and files: each item's text is brought into its stored form, and the accepted paths,
// in ordinal order with equal ones merged, are stored. That is the set of stored forms of the
// distinct candidates, so the same list as merging the candidates in a set first and accepting
// each one into a second set. Each item's text is converted straight into the set's pooled
// space. An absent list, or one without usable items, stores an empty list.
void read_path_list(const TiXmlElement& group, const section::element& description,
                    accepted_paths& accepted, std::size_t list_units, cloudscan_settings& record,
                    reading_observer* observer) {
    const bool folder_paths = description.rule == reading::folder_paths;
    const char* const item_name = description.item->utf8;
    accepted.clear();
    if (list_units > 0) accepted.reserve_room(list_units);
    if (const TiXmlNode* list = group.FirstChild(description.name->utf8)) {
        for (const TiXmlNode* node = list->FirstChild(item_name); node != nullptr;
             node = node->NextSibling(item_name)) {
            const TiXmlElement* item = node->ToElement();
            if (item == nullptr) {
                if (observer != nullptr)
                    observer->path_read(*node, description, {}, path_verdict::not_an_element, {});
                continue;
            }
            const char* value = text_value(item);
            const std::size_t bytes = value != nullptr ? std::strlen(value) : 0;
            // A folder may take a backslash more.
            char16_t* const units = accepted.candidate_space(bytes + 1);
            std::size_t length = value != nullptr ? write_utf8_as_wide(value, bytes, units) : 0;
            const std::u16string_view text(units, length);
            if (folder_paths) {
                if (length == 0) {
                    if (observer != nullptr)
                        observer->path_read(*node, description, text, path_verdict::empty_folder,
                                            {});
                    continue;
                }
                if (units[length - 1] != u'\\') units[length++] = u'\\';
            }
            const path_form form = accept_path(accepted, {units, length});
            if (observer != nullptr)
                observer->path_read(*node, description, text, form.verdict, form.stored);
        }
    }
    replace_owned_block(record.*description.block, accepted.stored_list());
}

// Where the reading of the section stands: the group in hand and the memory the path lists share.
struct section_reading {
    section_reading(const TiXmlElement& section_element, cloudscan_settings& settings,
                    reading_observer* told, std::size_t text_bytes)
        : section(section_element),
          record(settings),
          observer(told),
          list_units(list_units_for(text_bytes)) {}

    const TiXmlElement& section;
    cloudscan_settings& record;
    reading_observer* observer;
    // A bound on the units of any one path list, or 0 for none. No item's text converts to more
    // units than it has bytes, and its tags take more bytes than its backslash and NUL: a list
    // never needs more units than the document has bytes. A room that large comes to the heap as
    // pages of its own, zero until touched, so its unused part costs nothing; a smaller one is
    // zero-filled whole, which costs a small list more than the copy the room saves.
    static std::size_t list_units_for(std::size_t text_bytes) {
        constexpr std::size_t least_text_for_room = std::size_t{1} << 20;
        return text_bytes >= least_text_for_room ? text_bytes : 0;
    }
    std::size_t list_units;
    const term* group_name = nullptr;
    const TiXmlElement* group = nullptr;
    accepted_paths paths;

    // The element the description's element stands in: the section, or its group (null when the
    // document has no such group; its elements are then all left as loaded).
    const TiXmlElement* parent_of(const section::element& description) {
        if (description.group == nullptr) return &section;
        if (description.group != group_name) {
            group_name = description.group;
            group = child(&section, *group_name);
        }
        return group;
    }

    void read(const TiXmlElement& parent, const section::element& description) {
        switch (description.rule) {
        case reading::number:
        case reading::small_number:
        case reading::flag:
        case reading::word:
        case reading::word_any_case:
            if (const TiXmlElement* element = child(&parent, *description.name))
                read_value(*element, description, record, observer);
            return;
        case reading::comma_list:
            if (const TiXmlElement* element = child(&parent, *description.name))
                read_list(*element, description, record, observer);
            return;
        case reading::folder_paths:
        case reading::file_paths:
            read_path_list(parent, description, paths, list_units, record, observer);
            return;
        case reading::trusted_sources:
            // The first node of the name, whatever its kind: one that is no element has no
            // children and so empties the list.
            if (const TiXmlNode* list = parent.FirstChild(description.name->utf8))
                read_trusted_sources(*list, record, observer);
            return;
        case reading::switch_value:
            return;  // the registry's own switch, written before the record is stored
        }
    }
};

}  // namespace

std::optional<uint32_t> value_from_text(const section::element& description,
                                        const std::u16string* text) {
    switch (description.rule) {
    case reading::number:
        return text != nullptr ? number_from_text(text->c_str()).value : 0;
    case reading::small_number: {
        const uint32_t value = text != nullptr ? number_from_text(text->c_str()).value : 0;
        return value > 2 ? 0 : value;
    }
    case reading::flag:
    case reading::switch_value:
        if (text != nullptr && *text == flag_on) return 1;
        if (text != nullptr && *text == flag_off) return 0;
        if (description.rule == reading::switch_value) return 0;
        return std::nullopt;
    case reading::word:
        if (text == nullptr) return std::nullopt;
        return word_number(description, *text);
    case reading::word_any_case: {
        const std::optional<uint32_t> value =
            word_number(description, lower_case_copy(text != nullptr ? *text : u""));
        if (value || description.other_words < 0) return value;
        return static_cast<uint32_t>(description.other_words);
    }
    default:
        return std::nullopt;
    }
}

bool read_element_text(const TiXmlElement* element, std::u16string& text) {
    text.clear();
    const char* value = text_value(element);
    if (value == nullptr) return false;
    append_utf8_as_wide(text, value);
    return true;
}

std::optional<uint32_t> read_enabled_switch(const TiXmlElement& section,
                                            reading_observer* observer) {
    const auto described =
        std::find_if(std::begin(section::elements), std::end(section::elements),
                     [](const section::element& e) { return e.rule == reading::switch_value; });
    const TiXmlElement* element = child(&section, *described->name);
    if (element == nullptr) return std::nullopt;
    try {
        std::u16string text;
        const bool has_text = read_element_text(element, text);
        const std::u16string* read = has_text ? &text : nullptr;
        const uint32_t value = value_from_text(*described, read).value_or(0);
        if (observer != nullptr) observer->value_read(*element, *described, read, 0, value);
        return value;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // its text could not be read: the switch is left as it is
    }
}

void read_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record,
                            reading_observer* observer, std::size_t text_bytes) {
    record = cloudscan_settings{};
    cfg_get_cloudscan_settings(&record, 0);
    merge_cloudscan_section(section, record, observer, text_bytes);
}

void merge_cloudscan_section(const TiXmlElement& section, cloudscan_settings& record,
                             reading_observer* observer, std::size_t text_bytes) {
    section_reading reading{section, record, observer, text_bytes};
    for (const section::element& description : section::elements) {
        if (const TiXmlElement* parent = reading.parent_of(description))
            guarded([&] { reading.read(*parent, description); });
    }
}

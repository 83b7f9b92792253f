// The cloud-scan section, described once: every element in the order of the document's section,
// with the group it stands in, the record field that carries it, what kind of value it is, how
// the import reads its text, and the host library's default for it. The section writer and
// reader, the host library stand-in's defaults and storage, and the command's show, report, JSON
// and check walk this table; a new element is a field of the record, a row here and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/record.h"
#include "settings/vocabulary.h"

namespace section {

enum class kind {
    flag,             // 0 or 1
    number,           // any 32-bit number
    word,             // a number that the document spells as a word of the element's table
    list,             // a multi-string that the document spells as one comma-separated text
    paths,            // a multi-string that the document spells as one element per item
    trusted_sources,  // the record's trusted-source array
};

// How the import turns an element's text into its field. An absent element always leaves the
// field as it was loaded; these say what a present one does.
enum class reading {
    number,           // the number rule (base 16 after "0x", else base 10, as wcstoul); no text: 0
    small_number,     // the number rule, and a value above 2 becomes 0 (notification_type)
    flag,             // "1" gives 1 and "0" gives 0; any other text, and none, leave the field
    word,             // a word of the table, compared whole and case-sensitively; others leave it
    word_any_case,    // the text lower-cased (A to Z only), then a word of the table; others give
                      // `other_words` when the element has one and leave the field otherwise
    comma_list,       // split at commas, empty items dropped, nothing trimmed
    folder_paths,     // one path per "folder" item, a "\" added; the path checks; sorted, distinct
    file_paths,       // one path per "file" item; the path checks; sorted, distinct
    trusted_sources,  // every child an entry; both names needed, each cut at 260 code units
    switch_value,     // "enabled": the module writes it to the registry itself: "1" gives 1, any
                      // other text (or none) 0
};

// A number of a word element and the word that spells it.
struct word {
    uint32_t number;
    const vocabulary::term* text;
};

struct element {
    const vocabulary::term* group;  // the group element below the section; null: directly in it
    const vocabulary::term* name;
    const char16_t* field;  // the record field's name, under which the host library stores it
    kind what;
    reading rule;
    uint32_t cloudscan_settings::*number;  // flag, number and word elements
    char16_t* cloudscan_settings::*block;  // list and paths elements
    const word* words;                     // word elements: their table, `word_count` long
    std::size_t word_count;
    // Word elements: the word the export writes for a value outside the table, and (for
    // word_any_case) what the import stores for a text outside it; -1: the field is left.
    const vocabulary::term* written_otherwise;
    int64_t other_words;
    const vocabulary::term* item;   // paths elements: the name of each item's element
    uint32_t default_number;        // the product's default (number kinds)
    const char16_t* default_items;  // the product's default list, a multi-string; null: empty
    // "enabled" is written by the module itself, as a value of its own, before the host library
    // stores the record: the library reads it but never writes it.
    bool stored_by_module;
    // notification_type is read from documents and never exported.
    bool exported;
    // response_timeout's text is formatted on its own ("%u") and appended by a builder of its
    // own; the text is the same decimal digits as every other number's.
    bool own_number_form;

    // The word for `value`, or null when the table has none (or this is no word element).
    const vocabulary::term* word_for(uint32_t value) const {
        for (std::size_t i = 0; i < word_count; ++i)
            if (words[i].number == value) return words[i].text;
        return nullptr;
    }
};

inline constexpr word type_words[] = {{0, &vocabulary::type_appliance},
                                      {1, &vocabulary::type_cloud}};
inline constexpr word action_words[] = {{1, &vocabulary::action_alert},
                                        {2, &vocabulary::action_quarantine}};
inline constexpr word on_error_words[] = {{0, &vocabulary::on_error_allow},
                                          {1, &vocabulary::on_error_block}};

namespace detail {

namespace v = vocabulary;
using s = cloudscan_settings;

// A flag or number element, in the section itself (group null) or in a group.
constexpr element number_element(const v::term* group, const v::term& name, const char16_t* field,
                                 kind what, reading rule, uint32_t s::*member,
                                 uint32_t default_number) {
    return {group,   &name, field,   what,           rule,    member, nullptr, nullptr, 0,
            nullptr, -1,    nullptr, default_number, nullptr, false,  true,    false};
}

// A word element; `others` is what a text outside the table stores (-1: the field is left).
template <std::size_t count>
constexpr element word_element(const v::term* group, const v::term& name, const char16_t* field,
                               reading rule, uint32_t s::*member, const word (&words)[count],
                               const v::term& written_otherwise, int64_t others,
                               uint32_t default_number) {
    return {group,  &name,   field,          kind::word, rule,
            member, nullptr, words,          count,      &written_otherwise,
            others, nullptr, default_number, nullptr,    false,
            true,   false};
}

// A list or paths element; `item` names each path's element.
constexpr element block_element(const v::term& group, const v::term& name, const char16_t* field,
                                kind what, reading rule, char16_t* s::*member, const v::term* item,
                                const char16_t* default_items = nullptr) {
    return {&group,  &name, field, what, rule,          nullptr, member, nullptr, 0,
            nullptr, -1,    item,  0,    default_items, false,   true,   false};
}

constexpr element stored_by_module(element e) {
    e.stored_by_module = true;
    return e;
}
constexpr element never_exported(element e) {
    e.exported = false;
    return e;
}
constexpr element own_number_form(element e) {
    e.own_number_form = true;
    return e;
}

}  // namespace detail

// In the section's order, which is the export's.
inline constexpr element elements[] = {
    detail::stored_by_module(detail::number_element(nullptr, vocabulary::enabled, u"enabled",
                                                    kind::flag, reading::switch_value,
                                                    &cloudscan_settings::enabled, 1)),
    detail::never_exported(detail::number_element(
        nullptr, vocabulary::notification_type, u"notification_type", kind::number,
        reading::small_number, &cloudscan_settings::notification_type, 1)),
    detail::number_element(nullptr, vocabulary::detect_level, u"detect_level", kind::number,
                           reading::number, &cloudscan_settings::detect_level, 3),
    detail::word_element(nullptr, vocabulary::type, u"type", reading::word,
                         &cloudscan_settings::type, type_words, vocabulary::type_cloud, -1, 1),
    detail::own_number_form(detail::number_element(
        nullptr, vocabulary::response_timeout, u"response_timeout", kind::number, reading::number,
        &cloudscan_settings::response_timeout, 30)),
    detail::number_element(&vocabulary::when, vocabulary::executables_on_removable_media,
                           u"executables_on_removable_media", kind::flag, reading::number,
                           &cloudscan_settings::executables_on_removable_media, 1),
    detail::number_element(&vocabulary::when, vocabulary::executables_on_mapped_nw_drives,
                           u"executables_on_mapped_nw_drives", kind::flag, reading::number,
                           &cloudscan_settings::executables_on_mapped_nw_drives, 1),
    detail::number_element(&vocabulary::when, vocabulary::web_downloads, u"web_downloads",
                           kind::flag, reading::number, &cloudscan_settings::web_downloads, 1),
    detail::number_element(&vocabulary::when, vocabulary::email_downloads, u"email_downloads",
                           kind::flag, reading::number, &cloudscan_settings::email_downloads, 1),
    detail::word_element(&vocabulary::remediation, vocabulary::action, u"action",
                         reading::word_any_case, &cloudscan_settings::action, action_words,
                         vocabulary::action_quarantine, -1, 2),
    detail::word_element(&vocabulary::remediation, vocabulary::on_error, u"on_error",
                         reading::word_any_case, &cloudscan_settings::on_error, on_error_words,
                         vocabulary::on_error_block, 1, 1),
    detail::number_element(&vocabulary::submit_by_extensions,
                           vocabulary::submit_by_extensions_enabled,
                           u"submit_by_extensions_enabled", kind::flag, reading::flag,
                           &cloudscan_settings::submit_by_extensions_enabled, 0),
    detail::number_element(&vocabulary::submit_by_extensions, vocabulary::use_custom_extensions,
                           u"use_custom_extensions", kind::flag, reading::flag,
                           &cloudscan_settings::use_custom_extensions, 0),
    detail::block_element(vocabulary::submit_by_extensions, vocabulary::custom_extensions,
                          u"custom_extensions", kind::list, reading::comma_list,
                          &cloudscan_settings::custom_extensions, nullptr,
                          u"exe\0dll\0js\0vbs\0ps1\0"),
    detail::number_element(&vocabulary::exceptions, vocabulary::exclude_files_from_trusted_sources,
                           u"exclude_files_from_trusted_sources", kind::flag, reading::number,
                           &cloudscan_settings::exclude_files_from_trusted_sources, 0),
    {&vocabulary::exceptions, &vocabulary::trusted_sources, u"trusted_sources",
     kind::trusted_sources, reading::trusted_sources, nullptr, nullptr, nullptr, 0, nullptr, -1,
     &vocabulary::trusted_source, 0, nullptr, false, true, false},
    detail::number_element(&vocabulary::exceptions, vocabulary::exclude_files_and_folders,
                           u"exclude_files_and_folders", kind::flag, reading::number,
                           &cloudscan_settings::exclude_files_and_folders, 0),
    detail::block_element(vocabulary::exceptions, vocabulary::folders, u"folders", kind::paths,
                          reading::folder_paths, &cloudscan_settings::folders, &vocabulary::folder),
    detail::block_element(vocabulary::exceptions, vocabulary::files, u"files", kind::paths,
                          reading::file_paths, &cloudscan_settings::files, &vocabulary::file),
};

namespace detail {
// Reading past the table in a constant expression does not compile: the section must describe
// its trusted sources.
constexpr std::size_t trusted_sources_index() {
    std::size_t i = 0;
    while (elements[i].what != kind::trusted_sources) ++i;
    return i;
}
}  // namespace detail

// The one trusted-sources element of the section.
inline const element& trusted_sources_element() {
    constexpr std::size_t index = detail::trusted_sources_index();
    return elements[index];
}

// "remediation/action": the element's group and name, as show and check name the setting.
inline std::string path_of(const element& e) {
    return e.group != nullptr ? std::string(e.group->utf8) + "/" + e.name->utf8
                              : std::string(e.name->utf8);
}

}  // namespace section

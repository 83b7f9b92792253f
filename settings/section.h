// The cloud-scan section, described once: every element in the order of the document's section,
// with the group it stands in, the record field that carries it, what kind of value it is, and
// the host library's default for it. The host library stand-in's defaults and storage and the
// command's show, report and JSON walk this table; a new element is a field of the record, a row
// here and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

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
    uint32_t cloudscan_settings::*number;  // flag, number and word elements
    char16_t* cloudscan_settings::*block;  // list and paths elements
    const word* words;                     // word elements: their table, `word_count` long
    std::size_t word_count;
    uint32_t default_number;         // the product's default (number kinds)
    const char16_t* default_items;   // the product's default list, a multi-string; null: empty
    // "enabled" is written by the module itself, as a value of its own, before the host library
    // stores the record: the library reads it but never writes it.
    bool stored_by_module;

    // The word for `value`, or null when the table has none (or this is no word element).
    const vocabulary::term* word_for(uint32_t value) const {
        for (std::size_t i = 0; i < word_count; ++i)
            if (words[i].number == value) return words[i].text;
        return nullptr;
    }
};

inline constexpr word type_words[] = {{0, &vocabulary::type_appliance}, {1, &vocabulary::type_cloud}};
inline constexpr word action_words[] = {{1, &vocabulary::action_alert}, {2, &vocabulary::action_quarantine}};
inline constexpr word on_error_words[] = {{0, &vocabulary::on_error_allow}, {1, &vocabulary::on_error_block}};

namespace detail {

namespace v = vocabulary;
using s = cloudscan_settings;

constexpr element number_element(const v::term* group, const v::term& name, const char16_t* field, kind what,
                                 uint32_t s::*member, uint32_t default_number, bool stored_by_module = false) {
    return {group, &name, field, what, member, nullptr, nullptr, 0, default_number, nullptr, stored_by_module};
}

template <std::size_t count>
constexpr element word_element(const v::term* group, const v::term& name, const char16_t* field,
                               uint32_t s::*member, const word (&words)[count], uint32_t default_number) {
    return {group, &name, field, kind::word, member, nullptr, words, count, default_number, nullptr, false};
}

constexpr element block_element(const v::term& group, const v::term& name, const char16_t* field, kind what,
                                char16_t* s::*member, const char16_t* default_items = nullptr) {
    return {&group, &name, field, what, nullptr, member, nullptr, 0, 0, default_items, false};
}

}  // namespace detail

// In the section's order. notification_type is read from documents and never exported.
inline constexpr element elements[] = {
    detail::number_element(nullptr, vocabulary::enabled, u"enabled", kind::flag, &cloudscan_settings::enabled, 1,
                           true),
    detail::number_element(nullptr, vocabulary::notification_type, u"notification_type", kind::number,
                           &cloudscan_settings::notification_type, 1),
    detail::number_element(nullptr, vocabulary::detect_level, u"detect_level", kind::number,
                           &cloudscan_settings::detect_level, 3),
    detail::word_element(nullptr, vocabulary::type, u"type", &cloudscan_settings::type, type_words, 1),
    detail::number_element(nullptr, vocabulary::response_timeout, u"response_timeout", kind::number,
                           &cloudscan_settings::response_timeout, 30),
    detail::number_element(&vocabulary::when, vocabulary::executables_on_removable_media,
                           u"executables_on_removable_media", kind::flag,
                           &cloudscan_settings::executables_on_removable_media, 1),
    detail::number_element(&vocabulary::when, vocabulary::executables_on_mapped_nw_drives,
                           u"executables_on_mapped_nw_drives", kind::flag,
                           &cloudscan_settings::executables_on_mapped_nw_drives, 1),
    detail::number_element(&vocabulary::when, vocabulary::web_downloads, u"web_downloads", kind::flag,
                           &cloudscan_settings::web_downloads, 1),
    detail::number_element(&vocabulary::when, vocabulary::email_downloads, u"email_downloads", kind::flag,
                           &cloudscan_settings::email_downloads, 1),
    detail::word_element(&vocabulary::remediation, vocabulary::action, u"action", &cloudscan_settings::action,
                         action_words, 2),
    detail::word_element(&vocabulary::remediation, vocabulary::on_error, u"on_error", &cloudscan_settings::on_error,
                         on_error_words, 1),
    detail::number_element(&vocabulary::submit_by_extensions, vocabulary::submit_by_extensions_enabled,
                           u"submit_by_extensions_enabled", kind::flag,
                           &cloudscan_settings::submit_by_extensions_enabled, 0),
    detail::number_element(&vocabulary::submit_by_extensions, vocabulary::use_custom_extensions,
                           u"use_custom_extensions", kind::flag, &cloudscan_settings::use_custom_extensions, 0),
    detail::block_element(vocabulary::submit_by_extensions, vocabulary::custom_extensions, u"custom_extensions",
                          kind::list, &cloudscan_settings::custom_extensions, u"exe\0dll\0js\0vbs\0ps1\0"),
    detail::number_element(&vocabulary::exceptions, vocabulary::exclude_files_from_trusted_sources,
                           u"exclude_files_from_trusted_sources", kind::flag,
                           &cloudscan_settings::exclude_files_from_trusted_sources, 0),
    {&vocabulary::exceptions, &vocabulary::trusted_sources, u"trusted_sources", kind::trusted_sources, nullptr,
     nullptr, nullptr, 0, 0, nullptr, false},
    detail::number_element(&vocabulary::exceptions, vocabulary::exclude_files_and_folders,
                           u"exclude_files_and_folders", kind::flag, &cloudscan_settings::exclude_files_and_folders,
                           0),
    detail::block_element(vocabulary::exceptions, vocabulary::folders, u"folders", kind::paths,
                          &cloudscan_settings::folders),
    detail::block_element(vocabulary::exceptions, vocabulary::files, u"files", kind::paths,
                          &cloudscan_settings::files),
};

}  // namespace section

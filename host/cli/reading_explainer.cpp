#include "host/cli/reading_explainer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

#include "host/cli/node_place.h"
#include "host/cli/settings_report.h"
#include "host/cli/utf16.h"
#include "import/element_lookup.h"
#include "import/element_text.h"
#include "import/path_normalisation.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"
#include "settings/section.h"
#include "settings/vocabulary.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

using section::reading;

// "remediation/action", as show names the setting; findings point at these texts, which live as
// long as the program.
const std::string& setting_path(const section::element& d) {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const section::element& e : section::elements) all.push_back(section::path_of(e));
        return all;
    }();
    return paths[static_cast<std::size_t>(&d - std::begin(section::elements))];
}

std::string quoted(std::u16string_view text) { return safe_text::quoted_excerpt(to_utf8(text)); }

// The text the export writes for a value, which the import reads back as that value unchanged.
std::u16string written_form(const section::element& d, uint32_t value) {
    if (d.what == section::kind::word) {
        if (const vocabulary::term* word = d.word_for(value)) return word->wide;
    }
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::string outcome(const section::element& d, uint32_t before, uint32_t after) {
    return (after == before ? "it stays " : "it becomes ") + number_with_word(d, after);
}

std::string word_list(const section::element& d) {
    std::string out;
    for (std::size_t i = 0; i < d.word_count; ++i)
        out += (i == 0 ? "" : ", ") + std::string(d.words[i].text->utf8);
    return out;
}

// The same letters but for their case, as the import lower-cases a word it reads in any case.
bool same_letters(std::u16string_view a, std::u16string_view b) {
    return lower_case_copy(a) == lower_case_copy(b);
}

bool is_blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

struct explanation {
    severity level;
    const char* rule;
    std::string why;        // before the outcome: "\"12abc\" is read only up to \"a\""
    std::string hint = {};  // after it: "did you mean \"cloud\"?"
};

// Why a number's text gave the value the reader stored, from what the import's own number rule
// says it read.
explanation explain_number(std::u16string_view text, uint32_t after, bool at_most_two) {
    const std::u16string terminated(text);
    const number_reading read = number_from_text(terminated.c_str());
    const std::u16string_view digits = text.substr(read.digits_from, read.stop - read.digits_from);
    const std::u16string_view rest = text.substr(read.stop);
    const bool rest_is_blank = std::all_of(rest.begin(), rest.end(), is_blank);
    const std::string shown = quoted(text);

    if (!read.has_digits())
        return {severity::warning, "number-no-digits", shown + " holds no digits"};
    if (at_most_two && after == 0 && read.value != 0)
        return {severity::warning, "number-out-of-range",
                shown + " is above 2, the largest it may be"};
    if (read.overflow)
        return {severity::warning, "number-overflow",
                shown + " is above 4294967295, the largest number"};
    if (read.wraps)
        return {severity::warning, "number-wraps", shown + " is negative and wraps round below 0"};
    if (!rest_is_blank) {
        std::string why = shown + " is read only up to " + quoted(rest.substr(0, 1));
        if (digits == u"0" && !rest.empty() && rest[0] == u'X')
            why += " (only a lower-case \"0x\" makes a number hexadecimal)";
        return {severity::warning, "number-stops", why};
    }
    return {severity::note, "number-form",
            shown + (read.hexadecimal ? " is hexadecimal" : " is read as a plain decimal number")};
}

// The text (null: none) as the finding's "text": null for an element without text.
finding_value text_value(const std::u16string* text) {
    return text != nullptr ? finding_value::of_text(to_utf8(*text)) : finding_value{};
}

bool is_blank_at_an_end(std::u16string_view text) {
    return !text.empty() && (is_blank(text.front()) || is_blank(text.back()));
}

// Why a trusted source's name came out empty.
std::string missing_name(const TiXmlElement* element, const char* name) {
    if (element == nullptr) return std::string("there is no ") + name;
    return std::string(name) + " has no text: " + missing_text_reason(*element);
}

// An item without text: the empty element the export writes for an empty list, or one that
// holds something other than text.
bool holds_something(const TiXmlElement& item) {
    const TiXmlNode* only = item.FirstChild();
    if (only == nullptr) return false;
    return only != item.LastChild() || only->ToText() == nullptr;
}

bool only_item(const TiXmlNode& item) {
    const TiXmlNode* list = item.Parent();
    return list != nullptr && list->FirstChild(item.Value()) == &item &&
           item.NextSibling(item.Value()) == nullptr;
}

}  // namespace

settings_at_start::settings_at_start(const cloudscan_settings& current) : enabled(current.enabled) {
    for (const section::element& d : section::elements)
        if (d.what == section::kind::paths)
            path_counts.emplace_back(&d, multi_string_count(current.*d.block));
}

reading_explainer::reading_explainer(finding_list& findings, const settings_at_start& start)
    : findings_(findings), before_(start) {}

void reading_explainer::add(finding f) { findings_.push_back(std::move(f)); }

void reading_explainer::value_read(const TiXmlElement& element, const section::element& d,
                                   const std::u16string* text, uint32_t before, uint32_t after) {
    // The switch is the registry's own value, not the record's: what it was is the current one.
    if (d.rule == reading::switch_value) before = before_.enabled;
    // A switch read by the number rule keeps any number, though only 0 and 1 are its values.
    const bool switch_out_of_range =
        d.what == section::kind::flag && d.rule == reading::number && after > 1;
    if (text != nullptr && *text == written_form(d, after) && !switch_out_of_range)
        return;  // says what it means

    const std::string& name = setting_path(d);
    std::optional<explanation> said;
    if (text != nullptr && switch_out_of_range) {
        said = explanation{severity::warning, "switch-out-of-range",
                           quoted(*text) + " is neither 0 nor 1, the values of this switch"};
    } else if (text == nullptr) {
        said = explanation{severity::warning,
                           d.rule == reading::switch_value ? "enabled-not-1" : "no-text",
                           "has no text (" + missing_text_reason(element) + ")"};
    } else {
        switch (d.rule) {
        case reading::switch_value:
            said = explanation{severity::warning, "enabled-not-1",
                               quoted(*text) + " is not 1, which alone turns the feature on"};
            break;
        case reading::flag:
            said = explanation{severity::warning, "flag-not-understood",
                               quoted(*text) + " is neither 0 nor 1"};
            break;
        case reading::number:
        case reading::small_number:
            said = explain_number(*text, after, d.rule == reading::small_number);
            break;
        case reading::word:
        case reading::word_any_case: {
            const vocabulary::term* meant = nullptr;
            for (std::size_t i = 0; i < d.word_count; ++i)
                if (same_letters(*text, d.words[i].text->wide)) meant = d.words[i].text;
            if (meant != nullptr && d.rule == reading::word_any_case) {
                said = explanation{severity::note, "word-case",
                                   quoted(*text) + " is read as \"" + meant->utf8 + "\""};
            } else if (meant != nullptr) {
                said = explanation{severity::warning, "word-case",
                                   quoted(*text) + " is none of the " + d.name->utf8 + " words (" +
                                       word_list(d) + "), whose letter case counts",
                                   std::string("did you mean \"") + meant->utf8 + "\"?"};
            } else {
                said = explanation{severity::warning, "unknown-word",
                                   quoted(*text) + " is none of the " + d.name->utf8 + " words (" +
                                       word_list(d) + ")"};
            }
            break;
        }
        default:
            return;
        }
    }
    finding f = finding_at(element, said->level, said->rule,
                           name + ": " + said->why + ", so " + outcome(d, before, after) +
                               (said->hint.empty() ? "" : "; " + said->hint));
    f.setting = name.c_str();
    f.text = text_value(text);
    f.before = finding_value::of_number(before);
    f.after = finding_value::of_number(after);
    add(std::move(f));
}

void reading_explainer::list_read(const TiXmlElement& element, const section::element& d,
                                  std::u16string_view text, const char16_t* stored,
                                  std::size_t empty_items) {
    const std::string& name = setting_path(d);
    // Every finding about the list carries its text and what is stored: one copy of each.
    finding_value::shared_text shared_text;
    const auto at_list = [&](severity level, const char* rule, const std::string& message,
                             const finding_value::shared_list& items) {
        finding f = finding_at(element, level, rule, name + ": " + message);
        f.setting = name.c_str();
        if (!shared_text) shared_text = std::make_shared<const std::string>(to_utf8(text));
        f.text = finding_value::of_text(shared_text);
        f.after = finding_value::of_list(items);
        add(std::move(f));
    };
    if (stored == nullptr) {
        at_list(severity::warning, "list-not-stored",
                "the list could not be made, so the current one stays",
                std::make_shared<const std::vector<std::string>>());
        return;
    }
    const std::vector<std::u16string> stored_items = multi_string_items(stored);
    std::vector<std::string> utf8_items;
    for (const std::u16string& item : stored_items) utf8_items.push_back(to_utf8(item));
    const auto items = std::make_shared<const std::vector<std::string>>(std::move(utf8_items));
    if (empty_items > 0) {
        at_list(severity::note, "list-empty-items",
                std::to_string(empty_items) +
                    (empty_items == 1 ? " empty item is" : " empty items are") +
                    " dropped, leaving " + std::to_string(items->size()),
                items);
    }
    for (const std::u16string& item : stored_items) {
        if (!is_blank_at_an_end(item)) continue;
        at_list(severity::warning, "list-item-blanks",
                "the item " + quoted(item) +
                    " keeps its blanks (nothing is trimmed), so it is no such extension",
                items);
    }
}

void reading_explainer::path_read(const TiXmlNode& item, const section::element& d,
                                  std::u16string_view text, path_verdict verdict,
                                  std::u16string_view stored) {
    // Most items have nothing to say: no text is made for them until a finding needs it, and then
    // once for all of the item's findings.
    std::optional<std::string> text_utf8;
    std::optional<std::string> stored_utf8;
    const auto text_in_utf8 = [&]() -> const std::string& {
        if (!text_utf8) text_utf8 = to_utf8(text);
        return *text_utf8;
    };
    const auto stored_in_utf8 = [&]() -> const std::string& {
        if (!stored_utf8) stored_utf8 = to_utf8(stored);
        return *stored_utf8;
    };
    const bool folder = d.rule == reading::folder_paths;
    const auto at_item = [&](severity level, const char* rule, const std::string& message) {
        const std::string& name = setting_path(d);
        finding f = finding_at(item, level, rule, name + ": " + message);
        f.setting = name.c_str();
        f.text = finding_value::of_text(text_in_utf8());
        f.after = verdict == path_verdict::kept ? finding_value::of_text(stored_in_utf8())
                                                : finding_value{};
        add(std::move(f));
    };
    // The item's text and stored form are printed from the finding's own values.
    const auto shown = [] { return std::string(1, text_mark); };
    const char* const dropped = ", so it is dropped";
    switch (verdict) {
    case path_verdict::kept:
        break;
    case path_verdict::not_an_element:
        at_item(severity::warning, "path-not-an-element",
                "a node named " + std::string(d.item->utf8) + " that is no element is skipped");
        return;
    case path_verdict::empty_folder:
    case path_verdict::blank:
        if (text.empty()) {
            const TiXmlElement* element = item.ToElement();
            if (element != nullptr && holds_something(*element))
                at_item(severity::warning, "path-no-text",
                        "the item has no text (" + missing_text_reason(*element) + ")" + dropped);
            else if (!only_item(item))  // alone, it is the export's form of an empty list
                at_item(severity::note, "path-empty", "an empty item is skipped");
            return;
        }
        at_item(severity::warning, "path-blank", shown() + " is only blanks" + dropped);
        return;
    case path_verdict::empty_in_quotes:
        at_item(severity::warning, "path-empty-in-quotes",
                shown() + " is empty once its quotes are removed" + dropped);
        return;
    case path_verdict::leading_full_stop:
        at_item(severity::warning, "path-leading-full-stop",
                shown() + " begins with \".\"" + dropped);
        return;
    case path_verdict::parent_step:
        at_item(severity::warning, "path-parent-step",
                shown() + " holds the parent step " + safe_text::quoted_text("..\\") + dropped);
        return;
    case path_verdict::rejected_character: {
        // The path as the checks looked at it, so a quote that opens it is not what rejects it.
        const std::u16string_view path = stored_path_form(text).examined;
        const std::size_t bad = path.find_first_of(rejected_path_characters);
        const std::string character =
            bad != std::u16string_view::npos ? quoted(path.substr(bad, 1)) : "a character";
        at_item(severity::warning, "path-rejected-character",
                shown() + " holds " + character + ", which no path may hold" + dropped);
        return;
    }
    }

    const auto kept_as = [] { return std::string(1, stored_mark); };
    if (!text.empty() && text[0] == u'"') {
        const std::size_t closing = text.find(u'"', 1);
        const std::u16string_view tail =
            closing == std::u16string_view::npos ? std::u16string_view() : text.substr(closing + 1);
        if (!tail.empty()) {
            at_item(severity::warning, "path-quote-tail",
                    "what follows the closing quote, " + quoted(tail) + ", is dropped: stored as " +
                        kept_as());
        } else {
            std::string message = "the quotes are removed: stored as " + kept_as();
            if (folder && (stored.empty() || stored.back() != u'\\'))
                message += " (a quoted folder gets no " + safe_text::quoted_text("\\") + " added)";
            at_item(severity::note, "path-quotes-removed", message);
        }
    } else if (folder && stored.size() == text.size() + 1 &&
               stored.substr(0, text.size()) == text) {
        at_item(
            severity::note, "folder-backslash-added",
            shown() + " is stored as " + kept_as() + ", ending in " + safe_text::quoted_text("\\"));
    }
    if (is_blank_at_an_end(stored))
        at_item(severity::warning, "path-blanks-kept",
                kept_as() +
                    " keeps the blanks at its ends (nothing is trimmed), so it names another path");

    if (&d != paths_of_) {
        // A new list: the reader has reused the memory of the last one's stored forms.
        paths_of_ = &d;
        stored_paths_.clear();
    }
    if (const TiXmlNode* earlier = stored_paths_.first(stored, item)) {
        at_item(
            severity::note, "path-duplicate",
            kept_as() + " is the same path as the item at " + place_of(*earlier) + ": stored once");
    }
}

void reading_explainer::source_read(const TiXmlNode& candidate, std::u16string_view display_name,
                                    std::u16string_view common_name, std::size_t display_units,
                                    std::size_t common_units) {
    if (candidate.ToElement() == nullptr) return;  // a comment, or text the structure reports
    const char* const name = setting_path(section::trusted_sources_element()).c_str();
    const auto at_source = [&](severity level, const char* rule, const std::string& message,
                               bool stored) {
        finding f = finding_at(candidate, level, rule, name + (": " + message));
        f.setting = name;
        f.text = finding_value::of_list({to_utf8(display_name), to_utf8(common_name)});
        f.after = stored ? finding_value::of_list({to_utf8(display_name.substr(0, display_units)),
                                                   to_utf8(common_name.substr(0, common_units))})
                         : finding_value{};
        add(std::move(f));
    };
    if (display_units == 0 || common_units == 0) {
        const TiXmlElement* display = child_element(&candidate, vocabulary::display_name.utf8);
        const TiXmlElement* signing = child_element(&candidate, vocabulary::signing_cert.utf8);
        const TiXmlElement* common = child_element(signing, vocabulary::common_name.utf8);
        std::string why;
        if (display_units == 0) why = missing_name(display, vocabulary::display_name.utf8);
        if (common_units == 0) {
            if (!why.empty()) why += ", and ";
            why += signing == nullptr ? "there is no signing_cert"
                                      : missing_name(common, "signing_cert/common_name");
        }
        at_source(severity::warning, "source-dropped",
                  "the trusted source " +
                      (display_units != 0 ? quoted(display_name) + " " : std::string()) +
                      "is dropped: " + why,
                  false);
        return;
    }
    const auto cut = [&](std::u16string_view text, std::size_t units, const char* which) {
        if (units == text.size()) return;
        at_source(severity::warning, "source-name-cut",
                  std::string("the ") + which + " " + quoted(text) + " is " +
                      std::to_string(text.size()) + " code units long and is cut to its first " +
                      std::to_string(units),
                  true);
    };
    cut(display_name, display_units, "display name");
    cut(common_name, common_units, "common name");
}

void reading_explainer::section_read(const TiXmlElement& section,
                                     const cloudscan_settings& stored) {
    const TiXmlElement* exceptions = child_element(&section, vocabulary::exceptions.utf8);
    if (exceptions == nullptr) return;
    for (const auto& [described, had] : before_.path_counts) {
        const section::element& d = *described;
        if (exceptions->FirstChild(d.name->utf8) != nullptr) continue;
        if (had == 0 || multi_string_count(stored.*d.block) != 0) continue;
        finding f =
            finding_at(*exceptions, severity::warning, "list-emptied",
                       std::string("exceptions: there is no ") + d.name->utf8 +
                           ", so the import empties the " + d.name->utf8 + " list, which holds " +
                           std::to_string(had) + (had == 1 ? " item" : " items"));
        f.setting = setting_path(d).c_str();
        f.after = finding_value::of_list(std::vector<std::string>());
        add(std::move(f));
    }
}

}  // namespace cli

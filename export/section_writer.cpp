#include "export/section_writer.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "export/element_builders.h"
#include "export/wide_text.h"
#include "settings/korvel.h"
#include "settings/name_field.h"
#include "settings/record.h"
#include "settings/section.h"
#include "settings/vocabulary.h"

namespace {

using section::kind;

// Group elements are built detached and appended only once they are complete. The parent takes
// the finished group over (LinkEndChild) rather than a deep copy of it: the document is the same,
// without cloning every leaf of a long list and holding both copies at once.
using group_element = std::unique_ptr<TiXmlElement>;

group_element new_group(const vocabulary::term& name) {
    return std::make_unique<TiXmlElement>(name.utf8);
}

void append_group(TiXmlElement& parent, group_element group) {
    parent.LinkEndChild(group.release());
}

void add_number(TiXmlElement& parent, const section::element& description, uint32_t value) {
    if (description.own_number_form) {
        const std::u16string text = decimal_text(value);
        add_response_timeout_element(&parent, text.c_str());
    } else {
        add_number_element(&parent, description.name->wide, value);
    }
}

void add_word(TiXmlElement& parent, const section::element& description, uint32_t value) {
    const vocabulary::term* word = description.word_for(value);
    add_text_element(&parent, description.name->wide,
                     (word != nullptr ? word : description.written_otherwise)->wide, false);
}

// Each entry's two names go through a builder of their own, as the items of a list do.
void add_trusted_sources(TiXmlElement& parent, const section::element& description,
                         const cloudscan_settings& record) {
    group_element sources = new_group(*description.name);
    list_item_builder display_names(vocabulary::display_name.wide);
    list_item_builder common_names(vocabulary::common_name.wide);
    for (uint32_t index = 0; index < record.trusted_source_count; ++index) {
        const trusted_source_entry& entry = record.trusted_sources[index];
        group_element source = new_group(*description.item);
        display_names.add(source.get(), name_field_text(entry.display_name).c_str(), true);
        group_element certificate = new_group(vocabulary::signing_cert);
        common_names.add(certificate.get(), name_field_text(entry.common_name).c_str(), true);
        append_group(*source, std::move(certificate));
        append_group(*sources, std::move(source));
    }
    append_group(parent, std::move(sources));
}

// Whether a path goes into the document between double quotes, which the import removes, so that
// it reads back as itself: a folder that does not end with "\" (the import adds one to a folder
// outside quotes, not inside them), and a path of XML white space alone (which outside quotes
// reads as no path at all). A path holding a double quote has no quoted form.
bool written_in_quotes(const section::element& description, std::u16string_view path) {
    const bool folder = description.rule == section::reading::folder_paths;
    const bool needs_quotes = (folder && path.back() != u'\\') ||
                              std::all_of(path.begin(), path.end(), is_xml_white_space);
    return needs_quotes && path.find(u'"') == std::u16string_view::npos;
}

// One child per item in stored order; an empty list still gets one child with an empty CDATA
// section.
void add_path_list(TiXmlElement& parent, const section::element& description,
                   const char16_t* list) {
    group_element group = new_group(*description.name);
    if (list == nullptr || *list == u'\0') {
        add_text_element(group.get(), description.item->wide, u"", true);
    } else {
        list_item_builder items(description.item->wide);
        std::u16string quoted;
        for (const char16_t* item = list; *item != u'\0';) {
            const std::u16string_view path(item);
            if (written_in_quotes(description, path)) {
                quoted.assign(1, u'"').append(path).push_back(u'"');
                items.add(group.get(), quoted.c_str(), true);
            } else {
                items.add(group.get(), item, true);
            }
            item += path.size() + 1;
        }
    }
    append_group(parent, std::move(group));
}

void add_element(TiXmlElement& parent, const section::element& description,
                 const cloudscan_settings& record) {
    switch (description.what) {
    case kind::flag:
    case kind::number:
        add_number(parent, description, record.*description.number);
        return;
    case kind::word:
        add_word(parent, description, record.*description.number);
        return;
    case kind::list: {
        // Character data, unless its blanks would not load again as they are.
        const std::u16string text = join_multi_string(record.*description.block);
        add_text_element(&parent, description.name->wide, text.c_str(),
                         !survives_character_data(text.c_str()));
        return;
    }
    case kind::paths:
        add_path_list(parent, description, record.*description.block);
        return;
    case kind::trusted_sources:
        add_trusted_sources(parent, description, record);
        return;
    }
}

}  // namespace

void write_cloudscan_section(TiXmlElement* section) {
    if (section == nullptr) return;
    korvel_record settings;
    // The product's defaults first, then the stored settings over them, on the same record.
    cfg_get_cloudscan_settings(&settings.get(), 1);
    cfg_get_cloudscan_settings(&settings.get(), 0);
    const cloudscan_settings& record = settings.get();

    // Each group is appended once its last element is in it: the elements of a group stand
    // together in the description, in the export's order.
    const vocabulary::term* group_name = nullptr;
    group_element group;
    for (const section::element& description : section::elements) {
        if (!description.exported) continue;
        if (description.group != group_name) {
            if (group) append_group(*section, std::move(group));
            group_name = description.group;
            if (group_name != nullptr) group = new_group(*group_name);
        }
        add_element(group ? *group : *section, description, record);
    }
    if (group) append_group(*section, std::move(group));
}

#include "host/cli/element_reference.h"

#include <cstring>
#include <iterator>
#include <string>

#include "settings/record.h"
#include "settings/section.h"
#include "settings/vocabulary.h"

namespace cli {
namespace {

using section::reading;

std::string code(const std::string& text) { return "`" + text + "`"; }

// The description's UTF-16 names and default items are ASCII.
std::string ascii(const char16_t* text) {
    std::string out;
    for (; *text != u'\0'; ++text) out += static_cast<char>(*text);
    return out;
}

const char* kind_word(section::kind what) {
    switch (what) {
    case section::kind::flag:
        return "flag";
    case section::kind::number:
        return "number";
    case section::kind::word:
        return "word";
    case section::kind::list:
        return "list, comma form";
    case section::kind::paths:
        return "list of paths, one element per item";
    case section::kind::trusted_sources:
        return "list of trusted sources";
    }
    return "";
}

std::string word_table(const section::element& e) {
    std::string out;
    for (std::size_t i = 0; i < e.word_count; ++i)
        out += (i == 0 ? "" : ", ") + code(e.words[i].text->utf8) + " (" +
               std::to_string(e.words[i].number) + ")";
    return out;
}

std::string value_with_word(const section::element& e, uint32_t value) {
    std::string out = std::to_string(value);
    if (const vocabulary::term* word = e.word_for(value))
        out += std::string(" (") + word->utf8 + ")";
    return out;
}

const char* number_rule =
    "decimal digits, or hexadecimal digits after a leading lower-case `0x` (`0x1A` is 26), from 0 "
    "to "
    "4294967295; blanks before the number, a sign and leading zeros are allowed";
const char* number_otherwise =
    "the number is read up to the first character that is no digit (`12abc` is 12, `0X1A` is 0, "
    "since only a "
    "lower-case `0x` makes it hexadecimal); no digits, and no text, give 0; a number above "
    "4294967295 gives "
    "4294967295; a minus wraps round (`-1` is 4294967295)";

std::string accepts(const section::element& e) {
    switch (e.rule) {
    case reading::number:
    case reading::small_number:
        return number_rule;
    case reading::flag:
        return "`0` or `1`";
    case reading::switch_value:
        return "`1`, which turns the feature on; `0` turns it off";
    case reading::word:
        return word_table(e) + ", spelt exactly so (letter case counts)";
    case reading::word_any_case:
        return word_table(e) + ", in any letter case (of the letters A to Z)";
    case reading::comma_list:
        return "items separated by `,` with nothing between them (`exe,dll,js`); an empty text is "
               "an empty list";
    case reading::folder_paths:
    case reading::file_paths:
        return std::string("one ") + code(e.item->utf8) + " element per path";
    case reading::trusted_sources:
        return "one element per trusted source, of any name (the export writes " +
               code(e.item->utf8) + "), each holding " + code(vocabulary::display_name.utf8) +
               " and " +
               code(std::string(vocabulary::signing_cert.utf8) + "/" +
                    vocabulary::common_name.utf8) +
               ", texts of up to " + std::to_string(trusted_source_name_units - 1) +
               " UTF-16 code units";
    }
    return "";
}

std::string otherwise(const section::element& e) {
    switch (e.rule) {
    case reading::number:
        return number_otherwise;
    case reading::small_number:
        return std::string(number_otherwise) + "; then a value above 2 becomes 0";
    case reading::flag:
        return "any other text (`true`, ` 1`, `01`), and no text, leave the setting as it is";
    case reading::switch_value:
        return "any other text (`yes`, `true`), and no text, turn the feature off (0)";
    case reading::word:
        return "any other text (`Cloud`), and no text, leave the setting as it is";
    case reading::word_any_case:
        if (e.other_words >= 0)
            return "any other text, and no text, give " +
                   value_with_word(e, static_cast<uint32_t>(e.other_words));
        return "any other text, and no text, leave the setting as it is";
    case reading::comma_list:
        return "empty items (`exe,,dll,`) are dropped; nothing is trimmed, so ` dll` keeps its "
               "blank; "
               "duplicates stay";
    case reading::folder_paths:
    case reading::file_paths: {
        std::string out =
            std::string(e.rule == reading::folder_paths
                            ? "an empty item is skipped; a `\\` is added to a path that "
                              "does not end with one; "
                            : "") +
            "one leading pair of double quotes is removed, with whatever follows the closing one" +
            (e.rule == reading::folder_paths ? " (so a quoted folder gets no `\\`)" : "") +
            "; a path is dropped when it is empty or only blanks, begins with `.`, holds the "
            "parent "
            "step `..\\` or holds one of `/ < > * ? \" |`; nothing else is changed (blanks, case "
            "and length "
            "stay); equal paths are stored once, and the list is stored in ascending order of "
            "UTF-16 code units";
        return out;
    }
    case reading::trusted_sources:
        return "a trusted source without a display name or a common name is dropped; a longer name "
               "is cut to its "
               "first " +
               std::to_string(trusted_source_name_units - 1) +
               " code units (one fewer rather than split a surrogate pair); duplicates stay, in "
               "document order";
    }
    return "";
}

std::string default_of(const section::element& e) {
    switch (e.what) {
    case section::kind::flag:
    case section::kind::number:
    case section::kind::word:
        return value_with_word(e, e.default_number);
    case section::kind::list:
    case section::kind::paths: {
        if (e.default_items == nullptr || *e.default_items == u'\0') return "empty";
        std::string out;
        for (const char16_t* item = e.default_items; *item != u'\0';
             item += std::char_traits<char16_t>::length(item) + 1) {
            out += (out.empty() ? "" : ", ") + code(ascii(item));
        }
        return out;
    }
    case section::kind::trusted_sources:
        return "empty";
    }
    return "";
}

std::string exported(const section::element& e) {
    if (!e.exported) return "never written by the export";
    switch (e.what) {
    case section::kind::word:
        return "the word of the value; " + code(e.written_otherwise->utf8) +
               " for a value without one";
    case section::kind::flag:
    case section::kind::number:
        return "the value in decimal digits";
    case section::kind::list:
        return "the items joined with `,`, as character data, or as a CDATA section when its "
               "blanks would not "
               "load again as character data (a blank at either end, two in a row, or white space "
               "alone); an empty "
               "text for an empty list";
    case section::kind::paths: {
        const std::string quoted = e.rule == reading::folder_paths
                                       ? "a path that does not end with `\\`, or is only white "
                                         "space, goes in double quotes "
                                         "(`\"D:\\Build Output\"`), which the import removes "
                                         "without adding a `\\`, so that it reads "
                                         "the path back as it is"
                                       : "a path of white space alone goes in double quotes, which "
                                         "the import removes, where it would "
                                         "otherwise drop the path as blank";
        return std::string("one ") + code(e.item->utf8) + " per path, as a CDATA section; " +
               quoted +
               "; a path holding `\"` has no quoted form and is written as it is; one empty " +
               code(e.item->utf8) + " for an empty list";
    }
    case section::kind::trusted_sources:
        return std::string("one ") + code(e.item->utf8) +
               " per source, its names as CDATA sections; no children "
               "for an empty list";
    }
    return "";
}

// A group's heading, once, before its first element.
std::string group_heading(const section::element& e) {
    if (e.group == nullptr) return "## Directly in `cloudscan`\n\n";
    std::string out = "## " + code(e.group->utf8) + "\n\n";
    out +=
        "A group: its elements stand inside it. An absent group leaves all of its settings as they "
        "are";
    if (std::strcmp(e.group->utf8, vocabulary::exceptions.utf8) == 0)
        out +=
            ", but a present `exceptions` always replaces both path lists: one it does not hold "
            "becomes empty";
    return out + ".\n\n";
}

}  // namespace

std::string element_reference() {
    std::string out =
        "# The cloudscan section, element by element\n\n"
        "<!-- Written by element_reference_tool from settings/section.h; a test fails when this "
        "file differs "
        "from what the tool writes. -->\n\n"
        "The import finds the section as the root `orvane_configuration`'s first child named "
        "`cloudscan` or, in "
        "a document whose version (the text of `orvane_version`, else of `version`) sorts before "
        "`5.5.0` as "
        "text, below `antivirus/real_time_protection`. Inside it, each element is looked up by "
        "name, exactly "
        "and with its letter case; only the first node of a name counts (and counts as absent when "
        "it is no "
        "element), attributes are never read, and an element has a text only when its one child is "
        "text or a "
        "CDATA section. An absent element leaves its setting as it is. `cloudscan-config check "
        "FILE` says, "
        "line by line, where a document departs from this.\n";
    for (std::size_t i = 0; i < std::size(section::elements); ++i) {
        const section::element& e = section::elements[i];
        out += "\n";
        if (i == 0 || e.group != section::elements[i - 1].group) out += group_heading(e);
        out += "### " + code(path_of(e)) + "\n\n";
        const bool flag_as_number = e.what == section::kind::flag && e.rule == reading::number;
        out += "- Kind: " + std::string(kind_word(e.what)) +
               (flag_as_number ? ", read as a number" : "") + "; the setting " +
               code(ascii(e.field)) +
               (e.stored_by_module
                    ? ", which the import writes to the settings key as a value of its own"
                    : "") +
               "\n";
        out += "- Accepts: " + accepts(e) + "\n";
        out += "- Otherwise: " + otherwise(e) + "\n";
        out += "- Default: " + default_of(e) + "\n";
        out += "- Export: " + exported(e) + "\n";
    }
    return out;
}

}  // namespace cli

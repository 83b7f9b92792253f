#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/text_checks.h"
#include "import/accepted_paths.h"
#include "import/element_text.h"
#include "import/path_normalisation.h"
#include "settings/multi_string.h"
#include "tests/hardening/support/settings_model.h"

using fuzz_support::require;

namespace text_checks {
namespace {

std::vector<std::u16string> block_items(const char16_t* block) {
    std::vector<std::u16string> items;
    while (*block != u'\0') {
        items.emplace_back(block);
        block += items.back().size() + 1;
    }
    return items;
}

std::vector<std::u16string> comma_tokens(const std::u16string& text) {
    std::vector<std::u16string> tokens;
    std::u16string token;
    for (char16_t c : text + u',') {
        if (c != u',') {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    return tokens;
}

bool all_of_class(const std::u16string& text, std::size_t from, bool hex) {
    if (from >= text.size() || text.size() - from > (hex ? 8 : 9)) return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex_letter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(hex && hex_letter)) return false;
    }
    return true;
}

}  // namespace

std::u16string wide_from_utf8(const std::string& bytes) {
    std::u16string wide;
    append_utf8_as_wide(wide, bytes.c_str());
    return wide;
}

void check_import_text(const std::u16string& text, const std::string& bytes) {
    // The functions take NUL-terminated text: `text` holds no NUL.
    const std::u16string lowered = lower_case_copy(text);
    require(lowered.size() == text.size(), "lower_case_copy keeps the length");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        require(lowered[i] == (c >= u'A' && c <= u'Z' ? c + 32 : c),
                "lower_case_copy changes exactly A to Z");
    }

    const comma_list_result list = split_comma_list(text.c_str());
    require(list.outcome == comma_list_outcome::done, "split_comma_list succeeds");
    require(block_items(list.block.get()) == comma_tokens(text),
            "split_comma_list keeps every non-empty item in order");
    const std::size_t pieces =
        text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), u',')) + 1;
    require(list.empty_items == pieces - comma_tokens(text).size(),
            "split_comma_list counts the empty items it drops");

    accepted_paths accepted;
    accept_path(accepted, u"Z:\\seed");
    const path_form form = accept_path(accepted, text);
    std::u16string stored;
    const bool expected = hardening::accepted_form(text, stored);
    std::set<std::u16string> want{u"Z:\\seed"};
    if (expected) want.insert(stored);
    const std::vector<std::u16string_view>& got = accepted.sorted_distinct();
    require(std::set<std::u16string>(got.begin(), got.end()) == want && got.size() == want.size(),
            "accept_path keeps exactly the documented form");
    require(form.kept() == expected, "accept_path's verdict says whether the path was kept");

    // The same candidates written into a room, as the import of a large document writes them.
    accepted_paths in_room;
    in_room.reserve_room(text.size() + 16);
    for (const std::u16string_view candidate :
         {std::u16string_view(u"Z:\\seed"), std::u16string_view(text)}) {
        char16_t* space = in_room.candidate_space(candidate.size());
        std::copy(candidate.begin(), candidate.end(), space);
        accept_path(in_room, {space, candidate.size()});
    }
    const platform::heap_block<char16_t> block = in_room.stored_list();
    require(block != nullptr && multi_string_items(block.get()) ==
                                    std::vector<std::u16string>(want.begin(), want.end()),
            "a list laid out in a room is stored as the set stores it");

    const uint32_t number = number_from_text(text.c_str()).value;
    if (all_of_class(text, 0, false)) {
        require(number == std::stoul(std::string(text.begin(), text.end())),
                "decimal digits read as their value");
    } else if (text.size() > 2 && text[0] == u'0' && text[1] == u'x' &&
               all_of_class(text, 2, true)) {
        require(number == std::stoul(std::string(text.begin() + 2, text.end()), nullptr, 16),
                "0x and hexadecimal digits read as their value");
    } else if (text.size() > 2 && text[0] == u'0' && text[1] == u'X') {
        require(number == 0, "0X is not a hexadecimal prefix");
    }

    // Any bytes convert, up to their first NUL, into no more units than bytes, with no NUL.
    const std::u16string wide = wide_from_utf8(bytes);
    require(wide.size() <= std::strlen(bytes.c_str()),
            "the import's conversion gives at most a unit per byte");
    require(wide.find(u'\0') == std::u16string::npos, "the import's conversion writes no NUL");
}

}  // namespace text_checks

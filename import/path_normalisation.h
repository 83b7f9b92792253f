// Normalisation of the values an imported section supplies before they enter the settings record:
// the remediation words, the extension list and the exclusion paths.
#pragma once

#include <string>
#include <string_view>

#include "platform/heap.h"

// A copy in which exactly A to Z become a to z; every other code unit stays as it is.
// Throws std::bad_alloc when the copy cannot be made.
std::u16string lower_case_copy(std::u16string_view text);

// How a comma-separated text became a block.
enum class comma_list_outcome {
    done,      // the block holds the items
    no_copy,   // the text is null or could not be duplicated: there is nothing to store
    no_block,  // the block could not be allocated: what is stored is null
};

struct comma_list_result {
    comma_list_outcome outcome;
    platform::heap_block<char16_t> block;  // the items when done; null otherwise
    std::size_t empty_items = 0;           // the empty items dropped ("a,,b" has one)
};

// Splits a comma-separated text into a new multi-string block on the runtime heap, dropping empty
// items and trimming nothing; an empty text gives one NUL and holds no item, empty or not.
comma_list_result split_comma_list(const char16_t* text);

// The characters no exclusion path may hold.
inline constexpr std::u16string_view rejected_path_characters = u"/<>*?\"|";

// What became of one folder or file item.
enum class path_verdict {
    kept,                // stored, in the form given beside the verdict
    not_an_element,      // a node of the item's name that is no element: skipped
    empty_folder,        // a folder item without text: skipped
    blank,               // empty or blank characters only
    empty_in_quotes,     // nothing left once the leading pair of double quotes is removed
    leading_full_stop,   // begins with "."
    parent_step,         // holds "..\"
    rejected_character,  // holds one of / < > * ? " |
};

// The verdict on one exclusion path and, when it is kept, its stored form (one leading pair of
// double quotes removed), which is a part of the candidate.
struct path_form {
    path_verdict verdict;
    std::u16string_view stored;
    // The path the checks after the blank test looked at (the part inside a leading pair of
    // quotes), a part of the candidate; empty for a blank candidate.
    std::u16string_view examined = {};
    bool kept() const { return verdict == path_verdict::kept; }
};

// The checks of accept_path, without the set; never allocates. A path that breaks two rules is
// given the first of them in the order of the verdicts.
path_form stored_path_form(std::u16string_view candidate) noexcept;

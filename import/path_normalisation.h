// Normalisation of the values an imported section supplies before they enter the settings record:
// the remediation words, the extension list and the exclusion paths.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// A copy in which exactly A to Z become a to z; every other code unit stays as it is.
// Throws std::bad_alloc when the copy cannot be made.
std::u16string lower_case_copy(std::u16string_view text);

// Splits a comma-separated text into a new multi-string block on the runtime heap, dropping empty
// items and trimming nothing. 0: the block is stored in *out. -1: out or text is null, or the
// text cannot be duplicated; nothing is stored. -2: the block cannot be allocated; null is stored.
int split_comma_list(char16_t** out, const char16_t* text);

// The stored form of one exclusion path (one leading pair of double quotes removed), which is a
// part of the candidate, or nothing when the path is dropped. The checks of accept_path, without
// the set; never allocates.
std::optional<std::u16string_view> stored_path_form(std::u16string_view candidate) noexcept;

// Adds one exclusion path to the accepted set when it passes the checks, in its stored form (one
// leading pair of double quotes removed). A rejected path, or one that memory runs out for, is
// simply not added.
void accept_path(std::set<std::u16string>& accepted, std::u16string candidate) noexcept;

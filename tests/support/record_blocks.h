// The blocks a settings record owns, as the doubles of the host library handle them: multi-strings
// built and read back (settings/record_release.h releases them). Defines none of the host library's
// own functions, so any double or test of the real library can use it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "settings/record.h"

namespace record_blocks {

// A multi-string block on the runtime heap, as the host library hands them out.
char16_t* make_multi_string(const std::vector<std::u16string>& items);
// The items of a multi-string; a null block is an empty list.
std::vector<std::u16string> read_multi_string(const char16_t* block);
// A trusted-source array on the runtime heap (room for one entry when there are none). Each name
// fills at most its whole field: one of 261 units or more has no NUL, as a host library might hand
// it out.
trusted_source_entry* make_trusted_sources(
    const std::vector<std::pair<std::u16string, std::u16string>>& entries);

}  // namespace record_blocks

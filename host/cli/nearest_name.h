// The known element name a misspelt one most likely meant, for the check's "did you mean".
#pragma once

#include <string_view>
#include <vector>

namespace cli {

// The name of `known` closest to `name` by edits of single characters (an insertion, a deletion,
// a substitution, or two neighbours swapped), letter case aside; null when none is within two
// edits (one for names of four characters or fewer). The first of equally close names wins.
const char* nearest_name(std::string_view name, const std::vector<const char*>& known);

}  // namespace cli

#include "settings/nesting_limit.h"

// Placeholder until the depth scan lands.
bool nesting_within_limit(std::string_view) { return true; }

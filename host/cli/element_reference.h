// The reference of the section's elements (docs/elements.md), made from the section's one
// description (settings/section.h), so that it cannot tell another story than the import.
#pragma once

#include <string>

namespace cli {

// The whole Markdown document.
std::string element_reference();

}  // namespace cli

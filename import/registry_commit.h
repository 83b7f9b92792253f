// The last stage of the import: the section's "enabled" switch and the merged settings go under the
// product's cloud-scan settings key.
#pragma once

#include <cstddef>

class TiXmlElement;

// Opens (or else creates) the settings key, writes "enabled" when the section has that element,
// merges the section over the current settings and has the host library store them. Returns 0,
// or -1 after logging why: a key that can be neither opened nor created (nothing read, written or
// stored), or an "enabled" value the registry refused (the settings stored all the same).
// `text_bytes` is the length of the document text the section was parsed from (0: not known).
int commit_cloudscan_section(const TiXmlElement& section, std::size_t text_bytes);

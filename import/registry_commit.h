// The last stage of the import: the section's "enabled" switch and the merged settings go under the
// product's cloud-scan settings key.
#pragma once

class TiXmlElement;

// Opens (or else creates) the settings key, writes "enabled" when the section has that element,
// merges the section over the current settings and has the host library store them. A key that
// can be neither opened nor created ends it quietly, with nothing read or written.
void commit_cloudscan_section(const TiXmlElement& section);

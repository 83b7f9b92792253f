// Builds the export form of the cloud-scan section from the host library's current settings.
#pragma once

class TiXmlElement;

// Appends the complete section below `section`, the empty "cloudscan" element just added to the
// document's root. Writes no log lines; the caller saves whatever was appended.
void write_cloudscan_section(TiXmlElement* section);

#include "settings/config_document.h"

#include <tinyxml.h>

// Placeholder until the document's load and save land.
bool load_config_document(TiXmlDocument& document) { return document.LoadFile(); }
bool save_config_document(const TiXmlDocument&) { return false; }

// Loading and saving the configuration document as a whole.
#pragma once

class TiXmlDocument;

// Loads the file named by the document's value (its ANSI path). False when the file is missing or
// unreadable, or its content is not a well-formed document or passes the document limits
// (settings/document_limits.h); the file is only read.
bool load_config_document(TiXmlDocument& document);

// Saves the document over the file named by its value, in TinyXML's printed layout. The file is
// either replaced whole or left as it was; false on any failure.
bool save_config_document(const TiXmlDocument& document);

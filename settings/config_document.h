// Loading and saving the configuration document as a whole.
#pragma once

class TiXmlDocument;

// Loads the file named by the document's value (its ANSI path). False when the file is missing or
// unreadable, or its content is not a well-formed document or passes the document limits
// (settings/document_limits.h); the file is only read.
bool load_config_document(TiXmlDocument& document);

// True when the document, printed as the save prints it, loads again as the same document. TinyXML loads some malformed
// documents that it cannot read back once it has printed them (a declaration value holding a
// quote, a broken UTF-8 sequence in an attribute value): saving such a document would leave a
// configuration file that no longer loads. The printer's layout aside, this prints what the save
// writes; the check costs two prints and a parse of the document, and one more of each when the
// printed text holds bytes from 128 up or character references.
bool reloads_after_printing(const TiXmlDocument& document);

// Saves the document over the file named by its value, in TinyXML's printed layout. The file is
// either replaced whole or left as it was; false on any failure.
bool save_config_document(const TiXmlDocument& document);

// The import operation: load the document, judge its version, find the section and commit it.
#pragma once

#include <string>

// Takes the wide path handed to the entry point; returns 0 or -1 and logs its own failures.
int import_from_config_file(const char16_t* config_path);

// The import's state that outlives a call: the version text of the last imported document that had
// one, byte for byte; empty at load. A document without a version text is judged by it.
extern std::string document_version;

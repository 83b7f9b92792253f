// The import's state that outlives a call.
#pragma once

#include <string>

// The version text of the last imported document that had one, byte for byte; empty at load.
// A document without a version text is judged by it.
extern std::string document_version;

#include "module/operations.h"

// Placeholder until the import lands.
int import_from_config_file(const char16_t*) { return -1; }

#include "module/operations.h"

// Placeholder until the export lands.
int export_to_config_file(const char16_t*) { return -1; }

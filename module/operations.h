// The two operations an entry point can run. Each takes the wide path handed to the entry point
// and returns 0 or -1; each logs its own failures through the module's log handle.
#pragma once

int export_to_config_file(const char16_t* config_path);
int import_from_config_file(const char16_t* config_path);

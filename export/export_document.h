// The export operation: the root's cloudscan child of an existing configuration file is replaced
// by a section built from the current settings, and the file is saved in place. Takes the wide
// path handed to the entry point; returns 0 or -1 and logs its own failures.
#pragma once

int export_to_config_file(const char16_t* config_path);

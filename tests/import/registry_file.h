// Each import test starts from a registry without the settings key.
#pragma once

#include <filesystem>

namespace import_test {

// The registry stand-in's file, as its variable names it (on Windows the real registry, with the
// settings key removed).
void use_registry_file(const std::filesystem::path& file);

}  // namespace import_test

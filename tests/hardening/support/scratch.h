// Documents and a private directory shared by the hardening tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/hardening/support/settings_model.h"
#include "tests/support/scratch_directory.h"

namespace hardening {

// A section using every element the import reads, each in a form that changes its field.
extern const char full_section_document[];
// A document of other sections with an old section to replace.
extern const char export_target_document[];

// Settings with a value in every field and every list, as the host library loads them.
settings_value loaded_settings();

// The tests' scratch directory, in which the registry stand-in keeps its file.
class scratch_directory : public test_support::scratch_directory {
public:
    // Under `base`, or the system's temporary directory when it is empty.
    explicit scratch_directory(const std::filesystem::path& base = {});
};

std::string read_file(const std::filesystem::path& path);
std::u16string wide_path(const std::filesystem::path& path);

}  // namespace hardening

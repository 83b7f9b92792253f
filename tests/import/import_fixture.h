// Shared ground for the import tests: a private directory holding the documents and the registry
// file, a host-library double that loads a known record, and helpers to run one import.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/name_field.h"
#include "tests/import/registry_file.h"
#include "tests/support/korvel_double.h"
#include "tests/support/scratch_directory.h"

namespace import_test {

inline constexpr char16_t settings_key[] = u"software\\Halvex\\Orvane\\OV_CLOUDSCAN";

// The record the double loads: a distinct value in every number field (several outside the
// values the reader stores, so "unchanged" shows), a byte pattern in every reserved stretch.
cloudscan_settings loaded_record();
std::vector<std::u16string> loaded_extensions();
std::vector<std::u16string> loaded_files();
std::vector<std::u16string> loaded_folders();
std::vector<std::pair<std::u16string, std::u16string>> loaded_trusted_sources();

// Every byte of the two records outside the four pointer fields, so that any field or reserved
// byte written by mistake shows.
void expect_same_scalars(const cloudscan_settings& actual, const cloudscan_settings& expected);

inline constexpr auto& name_of = name_field_text;
std::vector<std::pair<std::u16string, std::u16string>> names_of(
    const std::vector<trusted_source_entry>& entries);

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path write_file(const std::string& name, std::string_view contents);
    // A whole document: the root holding `root_content`.
    std::filesystem::path write_document(std::string_view root_content,
                                         const std::string& name = "config.xml");
    int import_file(const std::filesystem::path& path);
    // A document of a current version with one section holding `section_content`, imported.
    int import_section(std::string_view section_content);
    // The one record the import stored.
    const korvel_double::stored_settings& stored();

    // The settings key's "enabled" value, if there is one.
    std::optional<uint32_t> enabled_value();
    // Creates the settings key with an "enabled" value.
    void preset_enabled_value(uint32_t value);

    std::optional<test_support::scratch_directory> scratch_;
    std::filesystem::path directory_;  // the scratch directory's
    std::filesystem::path registry_file_;
};

}  // namespace import_test

// A registry file of its own for each test, in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/registry/registry_api.h"
#include "tests/support/scratch_directory.h"

namespace registry_test {

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Closes a key at the end of a scope.
struct key_guard {
    HKEY key = nullptr;
    ~key_guard() {
        if (key != nullptr) RegCloseKey(key);
    }
};

class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("CLOUDSCAN_REGISTRY", file.c_str(), 1); }
    void TearDown() override { ::unsetenv("CLOUDSCAN_REGISTRY"); }

    test_support::scratch_directory scratch;
    const std::filesystem::path directory = scratch.path();
    std::filesystem::path file = directory / "registry.txt";
};

}  // namespace registry_test

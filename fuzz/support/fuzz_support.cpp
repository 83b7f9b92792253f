#include "fuzz/support/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz_support {
namespace {

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_directory(), ignored);
}

std::string make_scratch() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path directory = base / ("cloudscan-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string registry = (directory / "registry").string();
    ::setenv("CLOUDSCAN_REGISTRY", registry.c_str(), 1);
    return directory.string();
}

}  // namespace

// Never destroyed, so the exit handler that removes it can still read its name.
const std::string& scratch_directory() {
    static const std::string* const directory = [] {
        auto* made = new std::string(make_scratch());
        std::atexit(remove_scratch);
        return made;
    }();
    return *directory;
}

std::string scratch_file(const char* name) { return scratch_directory() + "/" + name; }

void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(file), "the scratch file can be written", path);
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "\nproperty broken: %s\n%s\n", property, detail.c_str());
    std::abort();
}

}  // namespace fuzz_support

// Shared ground of the fuzz targets: a private directory on a memory file system, files in it,
// and a failure that names the property it broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// A directory of this process's own, under /dev/shm when there is one; removed at exit. The
// registry stand-in keeps its file there too.
const std::string& scratch_directory();
std::string scratch_file(const char* name);

void write_file(const std::string& path, const uint8_t* data, std::size_t size);
std::string read_file(const std::string& path);

// The UTF-16 form of an ASCII path.
std::u16string wide(const std::string& ascii);

// Aborts with the property's name, so libFuzzer records the input as a failure.
[[noreturn]] void fail(const char* property, const std::string& detail = std::string());

inline void require(bool holds, const char* property, const std::string& detail = std::string()) {
    if (!holds) fail(property, detail);
}

}  // namespace fuzz_support

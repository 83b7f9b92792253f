// dlopen and dlsym; the executable's directory from /proc/self/exe.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "host/cli/module_loader.h"

namespace cli::system_loader {

const char* module_file_name() { return "libcloudscan_config.so"; }

std::string executable_directory() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().string();
}

void* open_library(const std::string& path, std::string& error) {
    // A name without a slash would send dlopen searching the library path instead of the file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
    return library;
}

void* find_symbol(void* library, const char* name) { return dlsym(library, name); }

void close_library(void* library) { dlclose(library); }

}  // namespace cli::system_loader

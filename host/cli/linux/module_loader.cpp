// dlopen and dlsym; the executable's directory from /proc/self/exe. Paths are put together as
// strings: std::filesystem's first use costs a small command more than the few steps it takes.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/cli/module_loader.h"

namespace cli::system_loader {

const char* module_file_name() { return "libcloudscan_config.so"; }

std::vector<std::string> module_directories() {
    // Installed: bin/ and the library directory of the prefix; the build tree keeps the same
    // bin/ and lib/ layout. Last, the executable's own directory.
    return {CLOUDSCAN_LIBDIR_FROM_BINDIR, "../lib", "."};
}

std::string executable_directory() {
    std::string self(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < self.size()) {
            self.resize(static_cast<std::size_t>(length));
            break;
        }
        self.resize(self.size() * 2);  // perhaps cut short: read again with more room
    }
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : self.substr(0, slash);
}

std::string file_path(const std::string& directory, const std::string& relative, const char* file) {
    // Step by step as std::filesystem's lexically_normal: empty and "." steps go, ".." takes
    // back the step before it (none above the root of an absolute path).
    const bool absolute = !directory.empty() && directory.front() == '/';
    std::vector<std::string> steps;
    for (const std::string& part : {directory, relative, std::string(file)}) {
        std::size_t start = 0;
        while (start <= part.size()) {
            std::size_t end = part.find('/', start);
            if (end == std::string::npos) end = part.size();
            const std::string step = part.substr(start, end - start);
            if (step == "..") {
                if (!steps.empty() && steps.back() != "..")
                    steps.pop_back();
                else if (!absolute)
                    steps.push_back(step);
            } else if (!step.empty() && step != ".") {
                steps.push_back(step);
            }
            start = end + 1;
        }
    }
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < steps.size(); ++i) path += (i == 0 ? "" : "/") + steps[i];
    return path.empty() ? "." : path;
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

namespace cli {

bool load_host_library(std::string&) { return true; }

}  // namespace cli

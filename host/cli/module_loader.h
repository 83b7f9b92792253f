// Loading the module at run time by its file name and finding its three exports by name, the way
// the product's configuration host does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cli {

using export_to_xml_entry = int32_t (*)(const char16_t* config_path, const char16_t* option_text,
                                        const char16_t* context_text);
using import_from_xml_entry = export_to_xml_entry;
using advanced_op_entry = int32_t (*)(const char16_t* config_path, const char16_t* operation,
                                      const char16_t* option_text, const char16_t* context_text);

class loaded_module {
public:
    // Loads the file at `path` (UTF-8) and finds ExportToXml, ImportFromXml and AdvancedOp.
    // Null when the file cannot be loaded or lacks an export; `error` then names the file and
    // what failed or is missing.
    static std::unique_ptr<loaded_module> load(const std::string& path, std::string& error);
    ~loaded_module();
    loaded_module(const loaded_module&) = delete;
    loaded_module& operator=(const loaded_module&) = delete;

    export_to_xml_entry export_to_xml = nullptr;
    import_from_xml_entry import_from_xml = nullptr;
    advanced_op_entry advanced_op = nullptr;

private:
    explicit loaded_module(void* handle) : handle_(handle) {}
    void* handle_;
};

// The places, in order, where the module installed or built beside the command may be: relative
// to the running executable's directory (on Windows that directory alone). Empty when that
// directory cannot be found.
std::vector<std::string> default_module_candidates();

// The first candidate that exists; empty when none does, `error` then saying where it looked.
std::string find_default_module(std::string& error);

// The host library korvel, from the command's own directory only, before its first call. On
// Windows the command loads korvel.dll itself, by its full path (its calls go through a delay-load
// import library); elsewhere it is linked and found through the run path, and this does nothing.
// False, with `error` naming the file and the directory, when it is not there or does not load.
bool load_host_library(std::string& error);

#if defined(_WIN32)
// Confines every library the process loads from now on to the command's own directory and the
// system's: never the working directory or PATH. First thing in wmain.
void confine_library_search();
#endif

// The system-specific part, in each backend folder (linux/module_loader.cpp,
// windows/module_loader.cpp).
namespace system_loader {
// The module's file name on this system.
const char* module_file_name();
// The directories where the module may be, in order, relative to the executable's directory.
std::vector<std::string> module_directories();
// The running executable's directory (UTF-8), empty when it cannot be found.
std::string executable_directory();
// `file` in `relative` below `directory`, lexically normal (no "." or ".." steps left).
std::string file_path(const std::string& directory, const std::string& relative, const char* file);
// Whether `path` names a regular file, following links.
bool is_regular_file(const std::string& path);
// Loads a library; null with `error` set to the system's reason on failure.
void* open_library(const std::string& path, std::string& error);
void* find_symbol(void* library, const char* name);
void close_library(void* library);
}  // namespace system_loader

}  // namespace cli

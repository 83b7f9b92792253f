// The call frame: open the log handle, run one operation, close the log handle, return the
// operation's status. option_text and context_text are accepted and have no effect.
#include "module/entry_points.h"

#include "module/korvel.h"
#include "module/log_handle.h"
#include "module/operations.h"

namespace {

using operation = int (*)(const char16_t* config_path);

// No exception may cross into the host: one that escapes an operation (memory exhausted while
// building a string or a node) fails the call like any other failure.
int32_t run_framed(operation run, const char16_t* config_path) {
    int status = -1;
    try {
        status = run(config_path);
    } catch (...) {
        status = -1;
    }
    close_module_log();
    return status == 0 ? 0 : -1;
}

// Code unit by code unit over the word and its terminating zero: case-sensitive, whole text.
bool is_export_operation(const char16_t* word) {
    for (const char* expected = cloudscan_export_operation;; ++expected, ++word) {
        if (*word != static_cast<unsigned char>(*expected)) return false;
        if (*expected == '\0') return true;
    }
}

}  // namespace

// A null path or operation word cannot name a file or an operation: -1 before anything else.
extern "C" int32_t ExportToXml(const char16_t* config_path, const char16_t*, const char16_t*) {
    if (config_path == nullptr) return -1;
    open_module_log();
    return run_framed(export_to_config_file, config_path);
}

extern "C" int32_t ImportFromXml(const char16_t* config_path, const char16_t*, const char16_t*) {
    if (config_path == nullptr) return -1;
    open_module_log();
    return run_framed(import_from_config_file, config_path);
}

extern "C" int32_t AdvancedOp(const char16_t* config_path, const char16_t* operation,
                              const char16_t*, const char16_t*) {
    if (config_path == nullptr || operation == nullptr) return -1;
    open_module_log();
    if (is_export_operation(operation)) {
        // The export gets a second chance at a log when the first open gave nothing.
        open_module_log();
        return run_framed(export_to_config_file, config_path);
    }
    return run_framed(import_from_config_file, config_path);
}

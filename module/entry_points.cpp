// The call frame: open the log handle, run one operation, close the log handle, return the
// operation's status. option_text and context_text are accepted and have no effect.
#include "module/entry_points.h"

#include "export/export_document.h"
#include "import/import_driver.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"

namespace {

using operation = int (*)(const char16_t* config_path);

// One call: the log is opened when the frame begins and closed when it ends, whatever happens
// in between.
class call_frame {
public:
    call_frame() { open_module_log(); }
    ~call_frame() { close_module_log(); }
    call_frame(const call_frame&) = delete;
    call_frame& operator=(const call_frame&) = delete;

    // Another try at a log when the first open gave nothing (the export asks for one).
    void retry_log() const { open_module_log(); }

    // No exception may cross into the host: one that escapes an operation (memory exhausted
    // while building a string or a node) fails the call like any other failure.
    int32_t run(operation run, const char16_t* config_path) const {
        int status = -1;
        try {
            status = run(config_path);
        } catch (...) {
            status = -1;
        }
        return status == 0 ? 0 : -1;
    }
};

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
    const call_frame frame;
    return frame.run(export_to_config_file, config_path);
}

extern "C" int32_t ImportFromXml(const char16_t* config_path, const char16_t*, const char16_t*) {
    if (config_path == nullptr) return -1;
    const call_frame frame;
    return frame.run(import_from_config_file, config_path);
}

extern "C" int32_t AdvancedOp(const char16_t* config_path, const char16_t* operation,
                              const char16_t*, const char16_t*) {
    if (config_path == nullptr || operation == nullptr) return -1;
    const call_frame frame;
    if (is_export_operation(operation)) {
        frame.retry_log();
        return frame.run(export_to_config_file, config_path);
    }
    return frame.run(import_from_config_file, config_path);
}

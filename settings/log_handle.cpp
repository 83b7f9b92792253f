#include "settings/log_handle.h"

#include "settings/korvel.h"

namespace {
void* log_handle = nullptr;
constexpr char16_t log_identifier[] = u"OV_CONFIGD";
}  // namespace

void* module_log_handle() { return log_handle; }

void open_module_log() {
    if (log_handle == nullptr) log_handle = log_initialize(log_identifier);
}

void close_module_log() {
    if (log_handle != nullptr) {
        log_deinitialize(log_handle);
        log_handle = nullptr;
    }
}

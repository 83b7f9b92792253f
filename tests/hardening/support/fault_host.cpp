// The host library for the fault tests: the seven functions, each doing its own work outside the
// armed faults, so that a failure always lands in the module. It keeps the last stored settings
// and the log lines, like the shared double, and fills records through a chosen function.
#include "tests/hardening/support/fault_host.h"

#include <cstdarg>

#include "platform/heap.h"
#include "tests/hardening/support/fault_injection.h"
#include "tests/support/record_blocks.h"

namespace fault_host {
state& current() {
    static state the_state;
    return the_state;
}

void reset() {
    faults::host_scope host;
    current() = state{};
}

}  // namespace fault_host

using fault_host::current;

extern "C" void* log_initialize(const char16_t*) {
    faults::host_scope host;
    ++current().log_opens;
    return reinterpret_cast<void*>(0x10c);
}

extern "C" void log_deinitialize(void*) {
    faults::host_scope host;
    ++current().log_closes;
}

extern "C" void log_debug(void*, const char16_t* message) {
    faults::host_scope host;
    current().log_lines.emplace_back(message);
}

extern "C" void log_debug_fmt(void*, const char16_t* format, ...) {
    faults::host_scope host;
    va_list args;
    va_start(args, format);
    std::u16string line;
    for (const char16_t* p = format; *p != u'\0'; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            line += va_arg(args, const char16_t*);
            ++p;
        } else {
            line += *p;
        }
    }
    va_end(args);
    current().log_lines.push_back(line);
}

extern "C" int32_t cfg_get_cloudscan_settings(cloudscan_settings* record, uint8_t flag) {
    faults::host_scope host;
    ++current().gets;
    if (flag == 0) hardening::fill_record(current().settings, *record);
    return 0;
}

extern "C" int32_t cfg_set_cloudscan_settings_to_key(HKEY, cloudscan_settings* record) {
    faults::host_scope host;
    korvel_double::stored_settings stored{};
    stored.record = *record;
    stored.custom_extensions = record_blocks::read_multi_string(record->custom_extensions);
    stored.files = record_blocks::read_multi_string(record->files);
    stored.folders = record_blocks::read_multi_string(record->folders);
    for (uint32_t i = 0; i < record->trusted_source_count; ++i) stored.trusted_sources.push_back(record->trusted_sources[i]);
    current().stored.push_back(hardening::from_stored(stored));
    return 0;
}

extern "C" void cfg_free_cloudscan_settings(cloudscan_settings* record) {
    faults::host_scope host;
    ++current().frees;
    record_blocks::release(*record);
}

#include "tests/support/korvel_double.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/heap.h"
#include "settings/record_release.h"

namespace korvel_double {
namespace {

void (*enter_hook)() = nullptr;
void (*leave_hook)() = nullptr;

// One call of the double, between the hooks.
class call_scope {
public:
    call_scope() {
        if (enter_hook != nullptr) enter_hook();
    }
    ~call_scope() {
        if (leave_hook != nullptr) leave_hook();
    }
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;
};

}  // namespace

state& current() {
    static state the_state;
    return the_state;
}

void reset() {
    const call_scope scope;
    current() = state{};
}

std::size_t count(const std::string& name) {
    const auto& calls = current().calls;
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
}

void set_call_hooks(void (*enter)(), void (*leave)()) {
    enter_hook = enter;
    leave_hook = leave;
}

trusted_source_entry* make_trusted_sources(
    std::initializer_list<std::pair<std::u16string, std::u16string>> entries) {
    return record_blocks::make_trusted_sources({entries.begin(), entries.end()});
}

}  // namespace korvel_double

using korvel_double::current;

extern "C" void* log_initialize(const char16_t*) {
    const korvel_double::call_scope scope;
    current().calls.push_back("log_initialize");
    return current().handle_to_return;
}

extern "C" void log_deinitialize(void* handle) {
    const korvel_double::call_scope scope;
    current().calls.push_back("log_deinitialize");
    current().handles_seen.push_back(handle);
}

extern "C" void log_debug(void* handle, const char16_t* message) {
    const korvel_double::call_scope scope;
    current().calls.push_back("log_debug");
    current().handles_seen.push_back(handle);
    current().log_lines.emplace_back(message);
}

extern "C" void log_debug_fmt(void* handle, const char16_t* format, ...) {
    const korvel_double::call_scope scope;
    current().calls.push_back("log_debug_fmt");
    current().handles_seen.push_back(handle);
    va_list args;
    va_start(args, format);
    std::u16string line;
    for (const char16_t* p = format; *p != u'\0'; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            const char16_t* argument = va_arg(args, const char16_t*);
            line += argument != nullptr ? argument : u"(null)";
            ++p;
        } else {
            line += *p;
        }
    }
    va_end(args);
    current().log_lines.push_back(line);
}

extern "C" int32_t cfg_get_cloudscan_settings(cloudscan_settings* record, uint8_t flag) {
    const korvel_double::call_scope scope;
    current().calls.push_back(flag == 1 ? "get(1)" : "get(0)");
    if (current().fill) current().fill(*record, flag);
    return 0;
}

extern "C" int32_t cfg_set_cloudscan_settings_to_key(HKEY key, cloudscan_settings* record) {
    const korvel_double::call_scope scope;
    current().calls.push_back("set");
    korvel_double::stored_settings stored{};
    stored.record = *record;
    stored.key = key;
    stored.custom_extensions = korvel_double::read_multi_string(record->custom_extensions);
    stored.files = korvel_double::read_multi_string(record->files);
    stored.folders = korvel_double::read_multi_string(record->folders);
    for (uint32_t i = 0; i < record->trusted_source_count; ++i)
        stored.trusted_sources.push_back(record->trusted_sources[i]);
    current().stored.push_back(stored);
    return 0;
}

extern "C" void cfg_free_cloudscan_settings(cloudscan_settings* record) {
    const korvel_double::call_scope scope;
    current().calls.push_back("free");
    release_record_blocks(*record);
}

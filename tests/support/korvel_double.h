// The test double of the host library korvel: it records every call, fills the record through a
// function the test chooses and captures what the module stores, with deep copies of the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/korvel.h"
#include "tests/support/record_blocks.h"

namespace korvel_double {

struct stored_settings {
    cloudscan_settings record;  // the record as handed over; its pointers are dangling afterwards
    HKEY key;
    std::vector<std::u16string> custom_extensions;
    std::vector<std::u16string> files;
    std::vector<std::u16string> folders;
    std::vector<trusted_source_entry> trusted_sources;
};

struct state {
    // Every call in order: "log_initialize", "log_deinitialize", "log_debug", "log_debug_fmt",
    // "get(1)", "get(0)", "set", "free".
    std::vector<std::string> calls;
    void* handle_to_return = reinterpret_cast<void*>(0x5eed);
    std::vector<void*> handles_seen;        // the handle of each log call
    std::vector<std::u16string> log_lines;  // formatted messages
    // Called for each cfg_get_cloudscan_settings with the record and the flag.
    std::function<void(cloudscan_settings& record, uint8_t flag)> fill;
    std::vector<stored_settings> stored;  // one per cfg_set_cloudscan_settings_to_key
};

state& current();
void reset();  // back to a fresh state: handle 0x5eed, no fill

// How many of the recorded calls were `name`.
std::size_t count(const std::string& name);

// Run around every call of the double, and around reset, when set (they outlive reset): the fault
// tests suspend their injected faults there, so that a failure always lands in the module.
void set_call_hooks(void (*enter)(), void (*leave)());

// Multi-string blocks on the runtime heap, as the host library would hand them out.
using record_blocks::make_multi_string;
using record_blocks::read_multi_string;
// A trusted-source array on the runtime heap.
trusted_source_entry* make_trusted_sources(
    std::initializer_list<std::pair<std::u16string, std::u16string>> entries);

}  // namespace korvel_double

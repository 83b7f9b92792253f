// Allocation faults for the sweep: the N-th allocation of an armed stretch fails, either through
// the runtime heap seam (platform::crt_calloc, crt_wcsdup) or through C++ operator new, which
// then throws std::bad_alloc. The host-library double marks its own work through enter_host and
// leave_host, so only the module's allocations are counted and failed.
#pragma once

#include <cstddef>

namespace faults {

// operator_new counts the module's own operator new calls; operator_new_everywhere also those
// made inside TinyXML. Calls made inside the registry stand-in (which plays the operating
// system, whose functions report failures by status) are never counted.
enum class allocator { crt_heap, operator_new, operator_new_everywhere };

// Arms the given allocator: its `fail_at`-th allocation from now fails (1 is the next one).
void arm(allocator which, std::size_t fail_at);
// Disarms; returns how many allocations were counted while armed.
std::size_t disarm();
// True when the armed allocation was reached (and failed).
bool fired();

// Between the two, nothing is counted or failed: the host library's own work (the hooks of the
// host-library double).
void enter_host();
void leave_host();

// While one lives, nothing is counted or failed.
class host_scope {
public:
    host_scope();
    ~host_scope();
    host_scope(const host_scope&) = delete;
    host_scope& operator=(const host_scope&) = delete;
};

}  // namespace faults

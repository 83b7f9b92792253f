#include "tests/hardening/support/fault_injection.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/faults.h"

namespace faults {
namespace {

bool armed = false;
allocator armed_allocator = allocator::crt_heap;
std::size_t counted = 0;
std::size_t failing = 0;
bool reached = false;
int host_depth = 0;

// True when a frame of the calling stack lies in a library whose name holds one of the names.
bool called_from(std::initializer_list<const char*> libraries) {
    void* frames[24];
    const int depth = backtrace(frames, 24);
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) continue;
        for (const char* library : libraries)
            if (std::strstr(info.dli_fname, library) != nullptr) return true;
    }
    return false;
}

// Counts one allocation of the given kind; true when it is the one to fail.
bool take(allocator kind) {
    if (!armed || host_depth > 0) return false;
    if (kind == allocator::operator_new) {
        if (armed_allocator == allocator::operator_new) {
            if (called_from({"libregistry", "libtinyxml"})) return false;
        } else if (armed_allocator == allocator::operator_new_everywhere) {
            if (called_from({"libregistry"})) return false;
        } else {
            return false;
        }
    } else if (armed_allocator != kind) {
        return false;
    }
    if (++counted != failing) return false;
    reached = true;
    return true;
}

bool heap_hook(platform::fault_point point) {
    return point == platform::fault_point::heap_alloc && take(allocator::crt_heap);
}

bool in_allocate = false;  // backtrace and dladdr may allocate themselves

void* allocate(std::size_t size) {
    if (!in_allocate) {
        in_allocate = true;
        const bool failing_now = take(allocator::operator_new);
        in_allocate = false;
        if (failing_now) throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void arm(allocator which, std::size_t fail_at) {
    armed_allocator = which;
    counted = 0;
    failing = fail_at;
    reached = false;
    platform::set_fault_hook(heap_hook);
    armed = true;
}

std::size_t disarm() {
    armed = false;
    platform::set_fault_hook(nullptr);
    return counted;
}

bool fired() { return reached; }

void enter_host() { ++host_depth; }
void leave_host() { --host_depth; }

host_scope::host_scope() { enter_host(); }
host_scope::~host_scope() { leave_host(); }

}  // namespace faults

// TinyXML 2.6.2 is not exception-safe: an operator new that throws inside its parser or its
// Clone leaks the nodes it was building. Those leaks belong to the operator_new_everywhere sweep.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libtinyxml.so\n";
}

// The test binary's global allocation functions, so the sweep reaches every operator new.
void* operator new(std::size_t size) { return faults::allocate(size); }
void* operator new[](std::size_t size) { return faults::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return faults::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

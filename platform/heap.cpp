// The runtime heap is the C library's on every system: the Universal C Runtime's on Windows, the
// one the host library allocates from too.
#include "platform/heap.h"

#include <cstdlib>

#include "platform/faults.h"

namespace platform {

void* crt_calloc(std::size_t count, std::size_t size) {
    if (fault_injected(fault_point::heap_alloc)) return nullptr;
    return std::calloc(count, size);
}

void crt_free(void* block) { std::free(block); }

void* crt_shrink(void* block, std::size_t size) {
    void* shrunk = std::realloc(block, size);
    return shrunk != nullptr ? shrunk : block;
}

}  // namespace platform

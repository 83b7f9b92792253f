// The runtime heap shared with the host library: every block inside a settings record comes from
// crt_calloc and is released with crt_free, on both sides of the module boundary.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

void* crt_calloc(std::size_t count, std::size_t size);
void crt_free(void* block);

// Gives back the tail of a block beyond its first `size` bytes (size > 0). A block the runtime
// cannot shrink in place may move; one it cannot shrink at all stays as it was.
void* crt_shrink(void* block, std::size_t size);

// For a std::unique_ptr that owns a runtime-heap block: the one deleter for the runtime heap.
struct crt_block_deleter {
    void operator()(void* block) const { crt_free(block); }
};
template <typename T>
using heap_block = std::unique_ptr<T, crt_block_deleter>;

}  // namespace platform

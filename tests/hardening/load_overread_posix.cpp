// Found by fuzzing (fuzz_import_bytes, fuzz_nesting_scan): in UTF-8 mode TinyXML 2.6.2 steps over
// a lead byte's whole sequence without looking, so a text that ends inside one is read up to three
// bytes past its terminating NUL. Here every large block sits right before an inaccessible page,
// so a load that hands TinyXML an unpadded buffer dies; the load must come back with its answer.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <tinyxml.h>

#include <cstdlib>
#include <new>
#include <string>

#include "document/config_document.h"
#include "tests/hardening/support/scratch.h"

namespace {

constexpr std::size_t guarded_from = 2048;  // blocks at least this large end at a guard page

struct guarded_block {
    void* mapping = nullptr;
    std::size_t length = 0;
    void* block = nullptr;
};
guarded_block blocks[256];

void* guarded_allocate(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (size + 15) / 16 * 16;
    const std::size_t length = (rounded + page - 1) / page * page + page;
    void* mapping =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    char* guard = static_cast<char*>(mapping) + length - page;
    ::mprotect(guard, page, PROT_NONE);
    void* block = guard - rounded;
    for (auto& slot : blocks) {
        if (slot.block == nullptr) {
            slot = {mapping, length, block};
            return block;
        }
    }
    std::abort();
}

bool guarded_release(void* block) {
    for (auto& slot : blocks) {
        if (slot.block == block && block != nullptr) {
            ::munmap(slot.mapping, slot.length);
            slot = {};
            return true;
        }
    }
    return false;
}

// A document of `size` bytes (a multiple of 16 less one, so that a buffer of its text and NUL
// ends exactly at the guard) whose last byte starts a four-byte sequence.
std::string truncated_utf8_document(std::size_t size) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>";
    text.append(size - text.size() - 1, 'x');
    text += '\xF3';
    return text;
}

TEST(LoadOverread, ATextEndingInsideAUtf8SequenceIsReadWithinItsBuffer) {
    hardening::scratch_directory scratch;
    for (const std::size_t size : {std::size_t{4095}, std::size_t{8191}, std::size_t{12287}}) {
        SCOPED_TRACE(size);
        const auto file = scratch.write("truncated.xml", truncated_utf8_document(size));
        EXPECT_EXIT(
            {
                TiXmlDocument document(file.string().c_str());
                const bool loaded = load_config_document(document);
                std::_Exit(loaded ? 1 : 0);  // the element is never closed: no load, but an answer
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace

namespace {

void* allocate(std::size_t size) {
    if (size >= guarded_from) return guarded_allocate(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void release(void* block) {
    if (!guarded_release(block)) std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

// One heap with the host library: the blocks in a settings record are allocated on one side of
// the module boundary and released on the other, so the module and korvel.dll must both use the
// Universal C Runtime's heap. Under Wine a free() of another runtime's block is silently ignored,
// so a crash-free run proves nothing: the import tables are read in memory and the UCRT heap's
// busy blocks are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/korvel.h"
#include "tests/windows/windows_support.h"

namespace {

HMODULE ucrtbase() { return GetModuleHandleW(L"ucrtbase.dll"); }

HANDLE ucrt_heap() {
    using get_heap_handle = intptr_t(__cdecl*)();
    const auto get = reinterpret_cast<get_heap_handle>(
        reinterpret_cast<void*>(GetProcAddress(ucrtbase(), "_get_heap_handle")));
    return get == nullptr ? nullptr : reinterpret_cast<HANDLE>(get());
}

std::size_t busy_blocks(HANDLE heap) {
    std::size_t busy = 0;
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry))
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) ++busy;
    HeapUnlock(heap);
    return busy;
}

// Every heap of the process: a runtime other than the UCRT would keep its blocks in one of them.
std::size_t busy_blocks_everywhere() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    std::size_t busy = 0;
    for (HANDLE heap : heaps) busy += busy_blocks(heap);
    return busy;
}

// The address that `module`'s import table holds for `function`, from whichever DLL; null when
// the module does not import it.
void* imported_address(HMODULE module, const char* function) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        const auto* bound = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
                return reinterpret_cast<void*>(bound->u1.Function);
        }
    }
    return nullptr;
}

TEST(OneHeap, TheModuleAndKorvelAllocateAndReleaseWithTheUcrt) {
    const windows_test::loaded_module module;
    ASSERT_NE(module.handle(), nullptr);
    const HMODULE korvel = GetModuleHandleW(L"korvel.dll");
    ASSERT_NE(korvel, nullptr) << "korvel.dll is loaded with the module";
    ASSERT_NE(ucrtbase(), nullptr);

    const struct {
        const char* binary;
        HMODULE handle;
    } binaries[] = {{"cloudscan_config.dll", module.handle()}, {"korvel.dll", korvel}};
    for (const auto& binary : binaries) {
        SCOPED_TRACE(binary.binary);
        EXPECT_NE(imported_address(binary.handle, "free"), nullptr);
        for (const char* function : {"calloc", "malloc", "realloc", "free", "_wcsdup"}) {
            void* bound = imported_address(binary.handle, function);
            if (bound != nullptr) {
                EXPECT_EQ(bound, reinterpret_cast<void*>(GetProcAddress(ucrtbase(), function)))
                    << function;
            }
        }
    }
    EXPECT_NE(imported_address(module.handle(), "calloc"), nullptr);
}

// The counting sees korvel's blocks: a filled record holds some, its release returns them.
TEST(OneHeap, KorvelsRecordBlocksAreOnTheUcrtHeap) {
    const HANDLE heap = ucrt_heap();
    ASSERT_NE(heap, nullptr);
    cloudscan_settings record{};
    cfg_get_cloudscan_settings(&record, 1);  // korvel keeps its defaults from the first call on
    cfg_free_cloudscan_settings(&record);
    record = cloudscan_settings{};
    const std::size_t before = busy_blocks(heap);
    cfg_get_cloudscan_settings(&record, 1);
    ASSERT_NE(record.custom_extensions, nullptr);
    EXPECT_TRUE(HeapValidate(heap, 0, record.custom_extensions));
    EXPECT_GE(busy_blocks(heap), before + 3) << "three lists";
    cfg_free_cloudscan_settings(&record);
    EXPECT_EQ(busy_blocks(heap), before);
}

// Each import frees the lists korvel put into the record and stores blocks of its own, which
// korvel frees: with two runtimes, hundreds of imports would leave over a thousand blocks behind.
TEST(OneHeap, HundredsOfImportsLeaveTheHeapsAsTheyFoundThem) {
    const windows_test::loaded_module module;
    ASSERT_NE(module.import_from_xml, nullptr);
    const HANDLE heap = ucrt_heap();
    ASSERT_NE(heap, nullptr);
    const windows_test::scratch_dir dir;
    const auto document = dir / L"import.xml";
    windows_test::write_bytes(document, windows_test::document_with_section(1, 4));
    const std::u16string path = document.u16string();

    ASSERT_EQ(module.import_from_xml(path.c_str(), nullptr, nullptr),
              0);  // the key exists after it
    const std::size_t ucrt_before = busy_blocks(heap);
    const std::size_t all_before = busy_blocks_everywhere();
    constexpr int imports = 300;
    for (int i = 0; i < imports; ++i)
        ASSERT_EQ(module.import_from_xml(path.c_str(), nullptr, nullptr), 0);
    const std::size_t ucrt_after = busy_blocks(heap);
    const std::size_t all_after = busy_blocks_everywhere();

    constexpr std::size_t slack = 16;  // incidental allocations, not one per import
    EXPECT_LE(ucrt_after, ucrt_before + slack) << ucrt_before << " busy blocks before";
    EXPECT_LE(all_after, all_before + slack) << all_before << " busy blocks before";
}

}  // namespace

// The process the kill tests kill: it exports the document it is given through the module, as the
// host does, again and again until it is killed, or the given number of times.
//   export_until_killed.exe DOCUMENT [TIMES]
#include <windows.h>

#include <cwchar>

#include "tests/windows/windows_support.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const long times = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 0;  // 0: without end
    const windows_test::loaded_module module;
    if (module.export_to_xml == nullptr) return 3;
    const auto* path = reinterpret_cast<const char16_t*>(argv[1]);
    for (long done = 0; times == 0 || done < times; ++done)
        if (module.export_to_xml(path, nullptr, nullptr) != 0) return 1;
    return 0;
}

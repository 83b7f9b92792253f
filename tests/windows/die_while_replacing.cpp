// A process that dies in the middle of a file replacement: it reads the document, then replaces
// it and terminates itself at the step named, as a process killed there would end.
//   die_while_replacing.exe DOCUMENT write|flush|rename
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/faults.h"
#include "platform/file.h"

namespace {

platform::fault_point dying_point;

bool die_there(platform::fault_point point) {
    if (point == dying_point) TerminateProcess(GetCurrentProcess(), 9);
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const std::wstring step = argv[2];
    if (step == L"write") {
        dying_point = platform::fault_point::file_write;
    } else if (step == L"flush") {
        dying_point = platform::fault_point::file_flush;
    } else if (step == L"rename") {
        dying_point = platform::fault_point::file_rename;
    } else {
        return 2;
    }
    char path[MAX_PATH];
    if (WideCharToMultiByte(CP_ACP, 0, argv[1], -1, path, sizeof path, nullptr, nullptr) == 0)
        return 2;
    platform::loaded_file file;
    std::string contents;
    if (!file.read(path, contents)) return 3;
    platform::set_fault_hook(die_there);
    static_cast<void>(file.replace(
        [](std::FILE* stream) { return std::fputs("<r>\n  <new/>\n</r>\n", stream) >= 0; }));
    return 4;  // not reached: the process died at the step
}

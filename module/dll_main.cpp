// The module prepares nothing at load and releases nothing at unload beyond its C++ objects.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

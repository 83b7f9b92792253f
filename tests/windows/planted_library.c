/* A DLL that a hostile user leaves under the name of the module or of korvel.dll where a loader
   might look for them. It exports both sets of names, so that a loader that takes it binds it
   and starts it; when it starts it leaves a mark beside itself, <its path>.ran. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t mark[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, mark, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    lstrcpyW(mark + length, L".ran");
    HANDLE file =
        CreateFileW(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}

/* Each call fails at once. */
__declspec(dllexport) int ExportToXml(void) { return -1; }
__declspec(dllexport) int ImportFromXml(void) { return -1; }
__declspec(dllexport) int AdvancedOp(void) { return -1; }
__declspec(dllexport) void* log_initialize(void) { return NULL; }
__declspec(dllexport) void log_deinitialize(void) {}
__declspec(dllexport) void log_debug(void) {}
__declspec(dllexport) void log_debug_fmt(void) {}
__declspec(dllexport) int cfg_get_cloudscan_settings(void) { return -1; }
__declspec(dllexport) int cfg_set_cloudscan_settings_to_key(void) { return -1; }
__declspec(dllexport) void cfg_free_cloudscan_settings(void) {}

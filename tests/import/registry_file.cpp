/*
 * Readies the registry for one test: elsewhere than on Windows it redirects CLOUDSCAN_REGISTRY
 * without touching the file's content.
 */
#include "tests/import/registry_file.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace import_test {

void use_registry_file(const std::filesystem::path& file) {
#if defined(_WIN32)
    (void)file;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"software\\Halvex\\Orvane\\OV_CLOUDSCAN");
#else
    setenv("CLOUDSCAN_REGISTRY", file.string().c_str(), 1);
#endif
}

}  // namespace import_test

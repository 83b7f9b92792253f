#include "tests/support/scratch_directory.h"

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

namespace test_support {

scratch_directory::scratch_directory(const std::filesystem::path& base) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::filesystem::path parent =
        base.empty() ? std::filesystem::temp_directory_path() : base;
    for (;;) {
        path_ = parent /
                ("cloudscan-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path_)) break;
    }
}

scratch_directory::~scratch_directory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Tests may leave parts unwritable; make everything removable again first.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::filesystem::path scratch_directory::write(const std::string& name,
                                               std::string_view contents) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file;
}

}  // namespace test_support

// A fresh directory below the system's temporary directory (or a base of the test's choosing),
// removed with everything in it, also what a test left without permissions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class scratch_directory {
public:
    explicit scratch_directory(const std::filesystem::path& base = {});
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    template <typename Name>
    std::filesystem::path operator/(const Name& name) const {
        return path_ / name;
    }
    // Writes `contents` as the file `name` and returns its path.
    std::filesystem::path write(const std::string& name, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

}  // namespace test_support

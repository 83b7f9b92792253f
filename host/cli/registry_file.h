// Where the registry stand-in keeps its file, and a private copy of it for a dry run.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace cli {

// The variable that names the registry file.
inline constexpr const char* registry_variable = "CLOUDSCAN_REGISTRY";

// The file the registry stand-in uses: CLOUDSCAN_REGISTRY, else
// $XDG_STATE_HOME/cloudscan-config/registry.txt, else
// ~/.local/state/cloudscan-config/registry.txt, as the stand-in itself decides at every call.
// Empty when there is no home directory either.
std::string registry_file_location();

// A copy of the registry file in a private temporary directory, with CLOUDSCAN_REGISTRY pointing
// at it while the object lives. The destructor restores the variable and removes the directory,
// so whatever is written to the copy never reaches the real file.
class scratch_registry {
public:
    // Null, with `error` set, when the copy cannot be made.
    static std::unique_ptr<scratch_registry> create(std::string& error);
    ~scratch_registry();
    scratch_registry(const scratch_registry&) = delete;
    scratch_registry& operator=(const scratch_registry&) = delete;

    const std::string& copy() const { return copy_; }

private:
    scratch_registry(std::string directory, std::string copy, std::optional<std::string> saved)
        : directory_(std::move(directory)), copy_(std::move(copy)), saved_(std::move(saved)) {}
    std::string directory_;
    std::string copy_;
    std::optional<std::string> saved_;  // CLOUDSCAN_REGISTRY as it was
};

}  // namespace cli

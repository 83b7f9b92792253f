// On Windows the registry itself keeps each value as it is set: there is no file to hold.
#include "host/cli/registry_file.h"

namespace cli {

std::unique_ptr<registry_transaction> registry_transaction::begin(kind, std::string&) {
    return std::unique_ptr<registry_transaction>(new registry_transaction);
}

registry_transaction::~registry_transaction() = default;

bool registry_transaction::commit(std::string&) {
    open_ = false;
    return true;
}

}  // namespace cli

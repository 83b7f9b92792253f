#include "platform/faults.h"

namespace platform {
namespace {
fault_hook installed_hook = nullptr;
}

void set_fault_hook(fault_hook hook) { installed_hook = hook; }

bool fault_injected(fault_point point) {
    return installed_hook != nullptr && installed_hook(point);
}

}  // namespace platform

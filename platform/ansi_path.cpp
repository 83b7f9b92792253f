#include "platform/codepage.h"

namespace platform {

bool ansi_path(const char16_t* path, std::size_t byte_limit, heap_block<char>& bytes) {
    bytes.reset();
    bool inexact = false;
    const int needed = wide_to_multibyte(code_page::ansi, path, -1, nullptr, 0, &inexact);
    if (inexact) return false;
    if (needed < 1) return true;  // converts to nothing: no name, which will not load
    const auto size = static_cast<std::size_t>(needed);
    if (byte_limit != 0 && size > byte_limit) return false;
    bytes.reset(static_cast<char*>(crt_calloc(size, 1)));
    if (bytes == nullptr) return false;
    const int written = wide_to_multibyte(code_page::ansi, path, -1, bytes.get(), needed, &inexact);
    return written == needed && !inexact;
}

}  // namespace platform

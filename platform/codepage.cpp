// Copies of whole texts in a code page: sized from the text, converted counted, terminated here.
#include "platform/codepage.h"

#include <climits>
#include <string>
#include <utility>

namespace platform {

heap_block<char> multibyte_copy(code_page page, const char16_t* text, std::size_t& bytes,
                                bool* inexact) {
    bytes = 0;
    if (inexact != nullptr) *inexact = false;
    const std::size_t units = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
    const int count = units <= INT_MAX ? static_cast<int>(units) : 0;
    const int needed = count > 0 ? wide_to_multibyte(page, text, count, nullptr, 0, inexact) : 0;
    const std::size_t size = needed > 0 ? static_cast<std::size_t>(needed) : 0;
    heap_block<char> copy(static_cast<char*>(crt_calloc(size + 1, 1)));
    if (copy == nullptr || size == 0) return copy;
    if (wide_to_multibyte(page, text, count, copy.get(), needed, inexact) != needed) {
        copy.get()[0] = '\0';  // converts to nothing after all
        return copy;
    }
    copy.get()[size] = '\0';
    bytes = size;
    return copy;
}

bool ansi_path(const char16_t* path, std::size_t byte_limit, heap_block<char>& bytes,
               path_refusal* refusal, std::size_t* needed) {
    bytes.reset();
    bool inexact = false;
    std::size_t length = 0;
    heap_block<char> copy = multibyte_copy(code_page::ansi, path, length, &inexact);
    if (needed != nullptr) *needed = length;
    const path_refusal found = copy == nullptr ? path_refusal::no_memory
                               : inexact       ? path_refusal::inexact
                               : byte_limit != 0 && length + 1 > byte_limit ? path_refusal::too_long
                                                                            : path_refusal::none;
    if (refusal != nullptr) *refusal = found;
    if (found != path_refusal::none) return false;
    bytes = std::move(copy);
    return true;
}

}  // namespace platform

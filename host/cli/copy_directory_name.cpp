#include "host/cli/copy_directory_name.h"

#include <cstdint>

namespace cli::copy_directory {
namespace {

// Reads the decimal number at the start of `text` up to `end`, which it must reach, into
// `value`; no digits, or more than a process id or the random number can hold, is no number.
bool read_number(std::string_view text, char end, std::size_t& at, unsigned long& value) {
    const std::size_t start = at;
    std::uint64_t read = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10)
        read = read * 10 + static_cast<unsigned>(text[at++] - '0');
    const bool ends = end == '\0' ? at == text.size() : at < text.size() && text[at] == end;
    if (at == start || !ends || read > UINT32_MAX) return false;
    value = static_cast<unsigned long>(read);
    return true;
}

}  // namespace

std::string name(unsigned long process_id, unsigned long number) {
    return name_prefix + std::to_string(process_id) + "-" + std::to_string(number);
}

std::optional<unsigned long> creator(std::string_view name) {
    const std::string_view prefix = name_prefix;
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::size_t at = prefix.size();
    unsigned long process_id = 0;
    unsigned long number = 0;
    if (!read_number(name, '-', at, process_id) || process_id == 0) return std::nullopt;
    ++at;
    if (!read_number(name, '\0', at, number)) return std::nullopt;
    return process_id;
}

}  // namespace cli::copy_directory

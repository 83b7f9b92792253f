#include "import/accepted_paths.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "import/path_order.h"
#include "settings/multi_string.h"

namespace {

constexpr std::size_t first_block_units = std::size_t{1} << 14;
constexpr std::size_t largest_block_units = std::size_t{1} << 22;

}  // namespace

char16_t* accepted_paths::candidate_space(std::size_t units) {
    while (current_ < blocks_.size() && blocks_[current_].size - used_ < units) {
        ++current_;
        used_ = 0;
    }
    if (current_ == blocks_.size()) {
        const std::size_t size = std::max(
            units, blocks_.empty() ? first_block_units : std::min(blocks_.back().size * 2, largest_block_units));
        blocks_.push_back({std::unique_ptr<char16_t[]>(new char16_t[size]), size});
        used_ = 0;
    }
    reserved_ = units;
    return blocks_[current_].units.get() + used_;
}

void accepted_paths::keep(std::u16string_view stored) {
    char16_t* space = current_ < blocks_.size() ? blocks_[current_].units.get() + used_ : nullptr;
    // Views compare as addresses inside the space handed out; anything else is copied into it.
    const std::less<const char16_t*> before;
    const bool in_space = space != nullptr && !before(stored.data(), space) &&
                          !before(space + reserved_, stored.data() + stored.size());
    if (!in_space) {
        space = candidate_space(stored.size());
        std::copy(stored.begin(), stored.end(), space);
        stored = {space, stored.size()};
    }
    paths_.push_back(stored);  // may throw: then the units are not kept either
    used_ += static_cast<std::size_t>(stored.data() + stored.size() - space);
    reserved_ = 0;
}

const std::vector<std::u16string_view>& accepted_paths::sorted_distinct() {
    ::sort_distinct(paths_);
    return paths_;
}

void accepted_paths::clear() {
    current_ = 0;
    used_ = 0;
    reserved_ = 0;
    paths_.clear();
}

path_form accept_path(accepted_paths& accepted, std::u16string_view candidate) {
    const path_form form = stored_path_form(candidate);
    if (form.kept()) accepted.keep(form.stored);
    return form;
}

platform::heap_block<char16_t> multi_string_from_set(const std::vector<std::u16string_view>& sorted_distinct) {
    return make_multi_string_block(sorted_distinct, 2);
}

#include "import/accepted_paths.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "import/path_order.h"
#include "settings/multi_string.h"

namespace {

constexpr std::size_t first_block_units = std::size_t{1} << 14;
constexpr std::size_t largest_block_units = std::size_t{1} << 22;
// An empty list's block: two NULs. A list's last NUL comes behind its last path's.
constexpr std::size_t empty_list_units = 2;

}  // namespace

void accepted_paths::reserve_room(std::size_t units) {
    if (room_ != nullptr) return;
    units = std::max(units, empty_list_units);
    room_.reset(static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t))));
    room_size_ = room_ != nullptr ? units : 0;
}

char16_t* accepted_paths::candidate_space(std::size_t units) {
    reserved_ = units;
    // Behind the candidate the room keeps a unit for its NUL and one for the list's last NUL.
    if (room_is_list_ && room_ != nullptr && room_size_ - room_used_ >= units + 2) {
        handed_out_ = room_.get() + room_used_;
        return handed_out_;
    }
    list_room_paths();
    while (current_ < blocks_.size() && blocks_[current_].size - used_ < units) {
        ++current_;
        used_ = 0;
    }
    if (current_ == blocks_.size()) {
        const std::size_t size = std::max(
            units, blocks_.empty() ? first_block_units
                                   : std::min(blocks_.back().size * 2, largest_block_units));
        blocks_.push_back({std::unique_ptr<char16_t[]>(new char16_t[size]), size});
        used_ = 0;
    }
    handed_out_ = blocks_[current_].units.get() + used_;
    return handed_out_;
}

void accepted_paths::keep(std::u16string_view stored) {
    char16_t* space = handed_out_;
    // Views compare as addresses inside the space handed out; anything else is copied into it.
    const std::less<const char16_t*> before;
    const bool in_space = space != nullptr && !before(stored.data(), space) &&
                          !before(space + reserved_, stored.data() + stored.size());
    if (!in_space) {
        space = candidate_space(stored.size() + 1);
        std::copy(stored.begin(), stored.end(), space);
        stored = {space, stored.size()};
    }
    const bool in_room = room_is_list_ && room_ != nullptr && space == room_.get() + room_used_;
    // A path kept behind a gap (a leading quote dropped) leaves the room no list.
    const bool next_in_list = in_room && stored.data() == space;
    if (room_is_list_ && !next_in_list) list_room_paths();
    const bool sorts_after = last_.data() == nullptr || last_ < stored;
    if (!next_in_list) paths_.push_back(stored);  // may throw: then the units are not kept either
    ascending_ = ascending_ && sorts_after;
    last_ = stored;
    const std::size_t taken = static_cast<std::size_t>(stored.data() + stored.size() - space);
    if (next_in_list) {
        space[taken] = u'\0';
        room_used_ += taken + 1;
    } else if (in_room) {
        room_used_ += taken;
    } else {
        used_ += taken;
    }
    handed_out_ = nullptr;
    reserved_ = 0;
}

void accepted_paths::list_room_paths() {
    if (room_is_list_ && room_ != nullptr) {
        paths_.clear();
        for (const char16_t* path = room_.get(); path != room_.get() + room_used_;) {
            const std::u16string_view view(path);
            paths_.push_back(view);
            path += view.size() + 1;
        }
    }
    room_is_list_ = false;
}

const std::vector<std::u16string_view>& accepted_paths::sorted_distinct() {
    list_room_paths();
    // Ascending one by one is sorted with nothing to merge.
    if (!ascending_) {
        ::sort_distinct(paths_);
        last_ = paths_.back();
    }
    ascending_ = true;
    return paths_;
}

platform::heap_block<char16_t> accepted_paths::stored_list() {
    platform::heap_block<char16_t> list;
    if (room_is_list_ && ascending_ && room_ != nullptr) {
        room_.get()[room_used_] = u'\0';
        if (room_used_ == 0) room_.get()[1] = u'\0';
        room_size_ = 0;
        // The room was sized for the whole document; the host keeps only what the list holds.
        const std::size_t units = std::max(room_used_ + 1, empty_list_units);
        list.reset(static_cast<char16_t*>(
            platform::crt_shrink(room_.release(), units * sizeof(char16_t))));
    } else {
        list = multi_string_from_set(sorted_distinct());
    }
    clear();
    return list;
}

void accepted_paths::clear() {
    room_used_ = 0;
    room_is_list_ = true;
    ascending_ = true;
    last_ = {};
    handed_out_ = nullptr;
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

platform::heap_block<char16_t> multi_string_from_set(
    const std::vector<std::u16string_view>& sorted_distinct) {
    return make_multi_string_block(sorted_distinct, 2);
}

// The accepted paths of one folder or file list. Their texts are pooled in space that never
// moves, so the stored forms stay views into it while the list grows, and the set becomes the
// stored list by a sort of those views: no string and no tree node per path.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "import/path_normalisation.h"
#include "platform/heap.h"

class accepted_paths {
public:
    // Room for a whole list of at most `units` code units, its NULs included, as one block on the
    // runtime heap. Paths kept one after another at the start of their space in it, each with its
    // NUL behind it, make up the list's multi-string block as they are read; a list that comes in
    // ascending order is then stored as that block, with no copy and no sort. Without room, or
    // once the room is full, the paths go to blocks of their own. Asks for nothing when the room
    // is already there; no room when the block cannot be had.
    void reserve_room(std::size_t units);

    // Room for a candidate of up to `units` code units, where the reader converts an item's text
    // straight from the document; valid until the next call. Throws std::bad_alloc.
    char16_t* candidate_space(std::size_t units);

    // The accepted paths in ascending code-unit order, equal ones merged. Throws std::bad_alloc.
    const std::vector<std::u16string_view>& sorted_distinct();

    // The stored list as a multi-string block: the room itself when it holds the list in ascending
    // order (the room is then handed over), else a new block of sorted_distinct (an empty set gives
    // two NULs). Null when the block cannot be allocated. Empties the set. Throws std::bad_alloc.
    platform::heap_block<char16_t> stored_list();

    // Empties the set; its space stays for the next list, whose pages are then already in place.
    void clear();

private:
    friend path_form accept_path(accepted_paths& accepted, std::u16string_view candidate);
    void keep(std::u16string_view stored);
    // The views of the paths the room holds as a list, which are made only when needed.
    void list_room_paths();

    struct block {
        std::unique_ptr<char16_t[]> units;
        std::size_t size;
    };
    platform::heap_block<char16_t> room_;
    std::size_t room_size_ = 0;
    std::size_t room_used_ = 0;  // units of the room kept, NULs included
    bool room_is_list_ = true;   // every kept path lies in the room, each right behind the last
    bool ascending_ = true;      // each kept path sorts after the one before it
    std::u16string_view last_;   // the path kept last
    char16_t* handed_out_ = nullptr;  // the space candidate_space last gave
    std::vector<block> blocks_;
    std::size_t current_ = 0;   // the block the next candidate goes to
    std::size_t used_ = 0;      // units of it kept
    std::size_t reserved_ = 0;  // units handed out by candidate_space
    std::vector<std::u16string_view>
        paths_;  // while the room is the list, only the paths kept elsewhere
};

// Adds the stored form of one candidate to the set when it passes the checks (stored_path_form)
// and gives the verdict. A candidate written into the set's candidate_space is kept where it
// stands; any other is copied into the set. Throws std::bad_alloc when memory runs out for it.
path_form accept_path(accepted_paths& accepted, std::u16string_view candidate);

// Sorted, distinct paths as a multi-string block on the runtime heap; an empty set gives two
// NULs. Null when the block cannot be allocated.
platform::heap_block<char16_t> multi_string_from_set(
    const std::vector<std::u16string_view>& sorted_distinct);

#include "import/path_normalisation.h"

#include <memory>
#include <string>
#include <utility>

#include "import/element_text.h"
#include "platform/crt.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t comma_delimiter[] = {u',', u'\0'};
constexpr std::u16string_view parent_step = u"..\\";

// The rejected characters are all ASCII: one lookup per code unit instead of a search.
struct ascii_set {
    bool member[0x80] = {};
    constexpr explicit ascii_set(std::u16string_view units) {
        for (const char16_t unit : units) member[unit] = true;
    }
    constexpr bool holds(char16_t unit) const { return unit < 0x80 && member[unit]; }
};
constexpr ascii_set rejected_set(rejected_path_characters);

std::size_t length_of(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

bool is_blank(char16_t unit) {
    return unit == u' ' || unit == u'\n' || unit == u'\r' || unit == u'\t';
}

bool holds_parent_step_at(const char16_t* units, std::size_t size, std::size_t i) {
    return units[i] == parent_step[0] && size - i >= parent_step.size() &&
           std::u16string_view(units + i, parent_step.size()) == parent_step;
}

// Whether the path holds the parent step, a rejected character, or neither (kept). Only '.' and
// the rejected characters need a look, and most paths have none or one '.': eight units at a time
// are checked for any of them, and only those found are looked at one by one. The parent step
// wins over a rejected character anywhere in the path.
path_verdict rejected_or_parent_step(const char16_t* units, std::size_t size) {
    bool rejected = false;
    const auto look_at = [&](std::size_t i) {
        if (holds_parent_step_at(units, size, i)) return true;
        rejected = rejected || rejected_set.holds(units[i]);
        return false;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; size - i >= 8; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        __m128i any = _mm_cmpeq_epi16(chunk, _mm_set1_epi16(parent_step[0]));
        for (const char16_t rejected_unit : rejected_path_characters)
            any = _mm_or_si128(
                any, _mm_cmpeq_epi16(chunk, _mm_set1_epi16(static_cast<short>(rejected_unit))));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k)
            if (look_at(k)) return path_verdict::parent_step;
    }
#endif
    for (; i < size; ++i)
        if (look_at(i)) return path_verdict::parent_step;
    return rejected ? path_verdict::rejected_character : path_verdict::kept;
}

}  // namespace

std::u16string lower_case_copy(std::u16string_view text) {
    std::u16string copy(text);
    for (char16_t& unit : copy) unit = static_cast<char16_t>(platform::crt_tolower(unit));
    return copy;
}

comma_list_result split_comma_list(const char16_t* text) {
    if (text == nullptr) return {comma_list_outcome::no_copy, nullptr};
    const platform::heap_block<char16_t> work(platform::crt_wcsdup(text));
    if (work == nullptr) return {comma_list_outcome::no_copy, nullptr};
    const std::size_t work_units = length_of(text) + 1;

    // Sizing pass: one NUL for each token and one to end the list.
    std::size_t block_units = 1;
    std::size_t items = 0;
    char16_t* context = nullptr;
    for (char16_t* token = platform::crt_wcstok_s(work.get(), comma_delimiter, &context);
         token != nullptr; token = platform::crt_wcstok_s(nullptr, comma_delimiter, &context)) {
        block_units += length_of(token) + 1;
        ++items;
    }
    // Each delimiter ends a piece; the pieces the tokenizer did not give were empty.
    std::size_t pieces = 0;
    if (text[0] != u'\0') {
        pieces = 1;
        for (const char16_t* unit = text; *unit != u'\0'; ++unit)
            if (std::char_traits<char16_t>::find(comma_delimiter, length_of(comma_delimiter),
                                                 *unit) != nullptr)
                ++pieces;
    }

    // The tokenizer cut the work copy into pieces; the copy pass needs it whole again.
    platform::crt_wcsncpy_s(work.get(), work_units, text, work_units - 1);

    platform::heap_block<char16_t> block(
        static_cast<char16_t*>(platform::crt_calloc(block_units, sizeof(char16_t))));
    if (block == nullptr) return {comma_list_outcome::no_block, nullptr};

    // Copy pass; the zero fill supplies the final NUL.
    std::size_t next = 0;
    context = nullptr;
    for (char16_t* token = platform::crt_wcstok_s(work.get(), comma_delimiter, &context);
         token != nullptr; token = platform::crt_wcstok_s(nullptr, comma_delimiter, &context)) {
        const std::size_t units = length_of(token);
        platform::crt_wcsncpy_s(block.get() + next, block_units - next, token, units);
        next += units + 1;
    }
    return {comma_list_outcome::done, std::move(block), pieces - items};
}

path_form stored_path_form(std::u16string_view candidate) noexcept {
    // Blank test, as if on a trimmed copy; everything below works on the untrimmed path.
    std::size_t first_not_blank = 0;
    while (first_not_blank < candidate.size() && is_blank(candidate[first_not_blank]))
        ++first_not_blank;
    if (first_not_blank == candidate.size()) return {path_verdict::blank, {}};

    // One leading pair of double quotes: keep what stands between them, drop what follows.
    std::u16string_view path = candidate;
    if (path.front() == u'"') {
        path.remove_prefix(1);
        path = path.substr(0, path.find(u'"'));
    }

    if (path.empty()) return {path_verdict::empty_in_quotes, {}, path};
    if (path.front() == u'.') return {path_verdict::leading_full_stop, {}, path};
    const path_verdict verdict = rejected_or_parent_step(path.data(), path.size());
    return {verdict, verdict == path_verdict::kept ? path : std::u16string_view(), path};
}

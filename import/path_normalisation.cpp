#include "import/path_normalisation.h"

#include <memory>
#include <new>

#include "import/element_text.h"
#include "platform/crt.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t comma_delimiter[] = {u',', u'\0'};
constexpr std::u16string_view parent_step = u"..\\";
constexpr std::u16string_view rejected_path_characters = u"/<>*?\"|";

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

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\n' || unit == u'\r' || unit == u'\t'; }

// Whether the path holds a rejected character or the parent step. Only '.' and the rejected
// characters need a look, and most paths have none or one '.': eight units at a time are checked
// for any of them, and only those found are looked at one by one.
bool holds_rejected_or_parent_step(const char16_t* units, std::size_t size) {
    const auto bad_at = [units, size](std::size_t i) {
        return rejected_set.holds(units[i]) ||
               (units[i] == parent_step[0] && size - i >= parent_step.size() &&
                std::u16string_view(units + i, parent_step.size()) == parent_step);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; size - i >= 8; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        __m128i any = _mm_cmpeq_epi16(chunk, _mm_set1_epi16(parent_step[0]));
        for (const char16_t rejected : rejected_path_characters)
            any = _mm_or_si128(any, _mm_cmpeq_epi16(chunk, _mm_set1_epi16(static_cast<short>(rejected))));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k)
            if (bad_at(k)) return true;
    }
#endif
    for (; i < size; ++i)
        if (bad_at(i)) return true;
    return false;
}

}  // namespace

std::u16string lower_case_copy(std::u16string_view text) {
    std::u16string copy(text);
    for (char16_t& unit : copy) unit = static_cast<char16_t>(platform::crt_tolower(unit));
    return copy;
}

int split_comma_list(char16_t** out, const char16_t* text) {
    if (out == nullptr || text == nullptr) return -1;
    const wide_block work(platform::crt_wcsdup(text));
    if (work == nullptr) return -1;
    const std::size_t work_units = length_of(text) + 1;

    // Sizing pass: one NUL for each token and one to end the list.
    std::size_t block_units = 1;
    char16_t* context = nullptr;
    for (char16_t* token = platform::crt_wcstok_s(work.get(), comma_delimiter, &context); token != nullptr;
         token = platform::crt_wcstok_s(nullptr, comma_delimiter, &context))
        block_units += length_of(token) + 1;

    // The tokenizer cut the work copy into pieces; the copy pass needs it whole again.
    platform::crt_wcsncpy_s(work.get(), work_units, text, work_units - 1);

    auto* block = static_cast<char16_t*>(platform::crt_calloc(block_units, sizeof(char16_t)));
    *out = block;
    if (block == nullptr) return -2;

    // Copy pass; the zero fill supplies the final NUL.
    std::size_t next = 0;
    context = nullptr;
    for (char16_t* token = platform::crt_wcstok_s(work.get(), comma_delimiter, &context); token != nullptr;
         token = platform::crt_wcstok_s(nullptr, comma_delimiter, &context)) {
        const std::size_t units = length_of(token);
        platform::crt_wcsncpy_s(block + next, block_units - next, token, units);
        next += units + 1;
    }
    return 0;
}

std::optional<std::u16string_view> stored_path_form(std::u16string_view candidate) noexcept {
    // Blank test, as if on a trimmed copy; everything below works on the untrimmed path.
    std::size_t first_not_blank = 0;
    while (first_not_blank < candidate.size() && is_blank(candidate[first_not_blank])) ++first_not_blank;
    if (first_not_blank == candidate.size()) return std::nullopt;

    // One leading pair of double quotes: keep what stands between them, drop what follows.
    std::u16string_view path = candidate;
    if (path.front() == u'"') {
        path.remove_prefix(1);
        path = path.substr(0, path.find(u'"'));
    }

    if (path.empty()) return std::nullopt;
    if (path.front() == u'.') return std::nullopt;
    if (holds_rejected_or_parent_step(path.data(), path.size())) return std::nullopt;
    return path;
}

void accept_path(std::set<std::u16string>& accepted, std::u16string candidate) noexcept {
    const std::optional<std::u16string_view> path = stored_path_form(candidate);
    if (!path) return;
    try {
        accepted.emplace(*path);
    } catch (const std::bad_alloc&) {
        // No room for the entry: this one path is dropped, as any rejected path is.
    }
}

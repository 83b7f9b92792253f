#include "host/cli/nearest_name.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace cli {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t allowed_edits(std::size_t known_length) { return known_length <= 4 ? 1 : 2; }

// The optimal string alignment distance: edits as above, each character edited at most once.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

}  // namespace

const char* nearest_name(std::string_view name, const std::vector<const char*>& known) {
    // Every edit changes the length by at most one, so a name whose length is further from a
    // known name's than the edits allowed cannot reach it: such pairs get no table at all, and a
    // table never outgrows the longest known name.
    std::string wanted;
    bool lowered = false;
    const char* best = nullptr;
    std::size_t best_distance = 0;
    for (const char* candidate : known) {
        const std::size_t length = std::strlen(candidate);
        const std::size_t allowed = allowed_edits(length);
        const std::size_t apart =
            name.size() > length ? name.size() - length : length - name.size();
        if (apart > allowed) continue;
        if (!lowered) {
            wanted = lower_ascii(name);
            lowered = true;
        }
        const std::size_t distance = edit_distance(wanted, lower_ascii(candidate));
        if (distance <= allowed && (best == nullptr || distance < best_distance)) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace cli

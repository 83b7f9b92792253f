// The check's "did you mean": the nearest known name within reach, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/nearest_name.h"

namespace {

const std::vector<const char*> known = {"type", "detect_level", "action", "on_error", "cloudscan"};

struct nearest_case {
    const char* what;
    std::string name;
    const char* expected;  // null: no suggestion
};

TEST(NearestName, SuggestsOnlyNamesWithinReach) {
    const std::vector<nearest_case> cases = {
        {"two neighbours swapped", "detect_levle", "detect_level"},
        {"a letter missing", "acton", "action"},
        {"letter case aside", "Cloudscan", "cloudscan"},
        {"two edits, both insertions", "detect_levelxx", "detect_level"},
        {"three insertions", "detect_levelxxx", nullptr},
        {"a short name takes one edit", "tpye", "type"},
        {"but not two", "tyqa", nullptr},
        {"nothing near", "schedule", nullptr},
        {"empty", "", nullptr},
        {"a 1 MiB name", std::string(1 << 20, 'a'), nullptr},
        {"a 1 MiB name that begins with a known one", "detect_level" + std::string(1 << 20, 'x'),
         nullptr},
    };
    for (const nearest_case& c : cases) {
        const char* found = cli::nearest_name(c.name, known);
        EXPECT_STREQ(found, c.expected) << c.what;
    }
}

TEST(NearestName, TheFirstOfEquallyCloseNamesWins) {
    EXPECT_STREQ(cli::nearest_name("fil", {"file", "fill"}), "file");
    EXPECT_STREQ(cli::nearest_name("filx", {"files", "fil", "filxy"}), "fil");
}

}  // namespace

// The first node of each text of a list: what the check's "path-duplicate" names.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <deque>
#include <string>
#include <vector>

#include "host/cli/first_occurrences.h"

namespace {

// Texts compare exactly and the empty text counts like any other: "c:\a\" is a first although
// "C:\A\" came before, and the second "" finds node 3. The last "C:\A\" finds node 0, not the
// repeat at 2.
TEST(FirstOccurrences, NamesTheFirstNodeOfEachText) {
    const std::vector<std::u16string> texts = {u"C:\\A\\", u"C:\\B\\", u"C:\\A\\", u"",
                                               u"c:\\a\\", u"",        u"C:\\A\\"};
    // The index of the first equal text, or -1 for a first.
    const std::vector<int> expected = {-1, -1, 0, -1, -1, 3, 0};
    // A deque keeps its elements in place while emplace_back adds more, so the node addresses the
    // index hands back stay valid.
    std::deque<TiXmlElement> nodes;
    cli::first_occurrences index;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TiXmlNode* earlier = index.first(texts[i], nodes.emplace_back("item"));
        EXPECT_EQ(earlier,
                  expected[i] < 0 ? nullptr : &nodes[static_cast<std::size_t>(expected[i])])
            << i;
    }
    // After clear even a text met before is a first again.
    index.clear();
    EXPECT_EQ(index.first(texts[0], nodes.back()), nullptr);
}

TEST(FirstOccurrences, KeepsEveryTextAsItGrows) {
    constexpr std::size_t count = 50000;
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string digits = std::to_string(i);
        texts.emplace_back(digits.begin(), digits.end());
    }
    std::deque<TiXmlElement> nodes;
    cli::first_occurrences index;
    for (const std::u16string& text : texts)
        ASSERT_EQ(index.first(text, nodes.emplace_back("item")), nullptr);
    // Each text now has a second, later node, yet the lookup must return the one from the first
    // pass.
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(index.first(texts[i], nodes.emplace_back("item")), &nodes[i]);
}

}  // namespace

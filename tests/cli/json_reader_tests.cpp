// The tests' JSON reader is strict, so that "it parses" means any reader would take the text.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/cli/json_reader.h"

namespace {

using cli_test::json_value;
using cli_test::parse_json;

TEST(JsonReader, ReadsValuesAndRefusesWhatTheGrammarDoesNot) {
    const json_value value = parse_json(
        " {\"a\": [1, -0.5e+3, true, false, null], \"b\": \"q\\\"\\\\\\n\\u00fc\\ud83d\\ude00\","
        " \"c\": {}, \"d\": \"\xC3\xBC\xF0\x9F\x98\x80\"} \n");
    EXPECT_EQ(value["a"].items.size(), 5u);
    EXPECT_EQ(value["a"].items[1].text, "-0.5e+3");
    EXPECT_TRUE(value["a"].items[2].boolean);
    EXPECT_FALSE(value["a"].items[3].boolean);
    EXPECT_TRUE(value["a"].items[4].is_null());
    EXPECT_EQ(value["b"].text, "q\"\\\n\xC3\xBC\xF0\x9F\x98\x80");
    EXPECT_TRUE(value["c"].members.empty());
    EXPECT_EQ(value["d"].text, "\xC3\xBC\xF0\x9F\x98\x80");

    for (const char* bad :
         {"", "{\"a\": 1,}", "[1,]", "{\"a\" 1}", "\"tab\there\"", "[1] 2", "01", "\"\\x41\"",
          "\"\\udc00\"", "{'a': 1}", "[1", "nul",
          // Not UTF-8: a stray byte, an overlong form, a surrogate, a cut sequence.
          "\"\x9B\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF0\x9F\x98\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_json(bad), std::runtime_error);
    }
}

}  // namespace

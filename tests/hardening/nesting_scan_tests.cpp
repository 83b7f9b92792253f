// The document scan against TinyXML itself: for every construct that can hide a '<', a '>' or a
// quote from the parser, the scan finds exactly the depth TinyXML builds and the most attributes
// it creates on one element, and the limits fall where they should.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/document_limits.h"
#include "tests/hardening/support/tree_extent.h"
#include "tests/support/scratch_directory.h"

namespace {

struct tinyxml_result {
    bool loaded;
    document_extent built;
};

// Through a file, so TinyXML reads the bytes the way it reads a configuration file.
tinyxml_result load_with_tinyxml(const std::string& text) {
    const test_support::scratch_directory scratch;
    const auto path = scratch.write("document.xml", text);
    TiXmlDocument document(path.string().c_str());
    const bool loaded = document.LoadFile();
    return {loaded, loaded ? hardening::tree_extent(document) : document_extent{}};
}

// Far above every limit: the scan measures the whole text.
constexpr document_extent no_stop{1000000, 1000000, std::numeric_limits<std::size_t>::max()};

std::size_t depth_of(const std::string& text) {
    return measure_document(text, no_stop).element_depth;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

constexpr char utf8_declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The text with each '@' made a NUL byte.
std::string with_nul(std::string text) {
    for (char& c : text)
        if (c == '@') c = '\0';
    return text;
}

struct construct_case {
    const char* name;
    std::string prolog;  // stays at the top, before any wrapping element
    std::string body;    // one element, possibly wrapped in further ones
    std::size_t depth;   // levels of the body as TinyXML builds them
    bool loads;
    std::size_t attributes = 0;  // the most attributes on one element of the body
};

// Each body is built so that a scan fooled by the construct finds a different depth or count:
// end tags, start tags or attributes that the parser does not see, or ones it sees that a stricter
// reading would skip.
const std::vector<construct_case>& construct_cases() {
    static const std::vector<construct_case> cases = {
        {"comment hides end tags", "", "<r><!-- </r></r> --><a/></r>", 2, true},
        {"comment hides start tags", "", "<r><!-- <a><a><a> --></r>", 1, true},
        {"comment runs to the first -->", "", "<r><!-- a -- b > --><a/></r>", 2, true},
        {"<!--> opens a comment that runs on", "", "<r><!--><a/>--></r>", 1, true},
        {"CDATA hides end tags", "", "<r><![CDATA[</r></r>]]><a/></r>", 2, true},
        {"CDATA hides start tags", "", "<r><![CDATA[<a><a>]]></r>", 1, true},
        {"CDATA runs to the first ]]>", "", "<r><![CDATA[ ]] > ]>]]><a/></r>", 2, true},
        {"comment and CDATA hide attributes", "",
         "<r a='1'><!-- <e b='1' c='2' d='3'/> --><![CDATA[<e x='' y='' z=''/>]]></r>", 1, true, 1},
        {"processing instruction ends at its first >", "", "<r><?pi x > <a/> ?></r>", 2, true},
        {"processing instruction hides an end tag's start", "", "<r><?pi </r> ?></r>", 1, true},
        {"declaration keeps > in its version", "", "<r><?xml version=\"1>0\"?><a/></r>", 2, true},
        {"declaration keeps an end tag in its version", "", "<r><?xml version='</r>'?><a/></r>", 2,
         true},
        {"declaration does not quote other words", "", "<r><?xml foo=\"a>b\"?><a/></r>", 2, true},
        {"a declaration's values are not attributes", "",
         "<r><?xml version='1' encoding='UTF-8' standalone='yes'?></r>", 1, true, 0},
        {"xml-stylesheet is read as a declaration", "",
         "<r><?xml-stylesheet href=\"x>y\"?><a/></r>", 2, true},
        {"DOCTYPE ends at its first >", "", "<r><!DOCTYPE x [<!ENTITY e \"v\">]><a/></r>", 2, true},
        {"<! construct hides an end tag's start", "", "<r><!x \"</r>\" ></r>", 1, true},
        {"attribute values hold > /> </ and <", "", "<r a=\">\" b='/>' c=\"</r>\" d='<a>'><a/></r>",
         2, true, 4},
        {"each quote kind inside the other", "", "<r a=\"'>'\" b='\">\"'><a/></r>", 2, true, 2},
        {"a quoted value hides attributes", "", "<r a=\"b='1' c='2'\" d='e=\"3\"'/>", 1, true, 2},
        {"attributes across white space and line ends", "", "<r\n a='1'\r\n\tb = \"2\"  c='3'\n/>",
         1, true, 3},
        {"the most attributes on one element count, not all of them", "",
         "<r a='1' b='2'><e c='3'/></r>", 2, true, 2},
        {"self-closing tags add no level below them", "", "<r><a x=\"1\"/><a y='2' /><a/></r>", 2,
         true, 1},
        {"unquoted value ends at /", "", "<r><a x=1/><b/></r>", 2, true, 1},
        {"unquoted value ends at >", "", "<r x=1><a/></r>", 2, true, 1},
        {"references in values", "", "<r a=\"&quot;\" b='&apos;&#39;' c='&#x22;'/>", 1, true, 3},
        {"a duplicate attribute fails the parse", "", "<r a='1' a='2'/>", 1, false, 2},
        {"character references are text", "", "<r>&lt;a&gt;&#60;a&#62;&#x3c;a&#x3e;</r>", 1, true},
        {"unknown & is text", "", "<r>& <a/></r>", 2, true},
        {"empty references", "", "<r>&#x;&#;<a/></r>", 2, true},
        {"hexadecimal reference runs to its ;", "", "<r><a>&#x</a></r>x41;<b/></a></r>", 3, true},
        {"decimal reference runs to its ;", "", "<r><a>&#</a></r>#65;<b/></a></r>", 3, true},
        {"reference in a value runs to its ;", "", "<r a=\"&#x\"/></r>x1;\"><c/></r>", 2, true, 1},
        {"broken reference fails the parse", "", "<r><a>&#x</a>;</a></r>", 2, false},
        {"UTF-8 lead byte takes '<' and '/'", utf8_declaration, "<r><a>\xE3</<b/></a></r>", 3,
         true},
        {"UTF-8 from a byte order mark", "\xEF\xBB\xBF", "<r><a>\xE3</<b/></a></r>", 3, true},
        {"UTF-8 from a declaration without encoding", "<?xml version=\"1.0\"?>",
         "<r><a>\xE3</<b/></a></r>", 3, true},
        {"UTF-8 lead byte takes a CR LF as one character", utf8_declaration,
         "<r><a>\xE3\r\n</<b/></a></r>", 3, true},
        {"UTF-8 lead byte takes the closing quote", utf8_declaration, "<r a=\"\xE3\"/>\"><c/></r>",
         2, true, 1},
        {"UTF-8 lead byte hides an attribute", utf8_declaration, "<r a=\"\xE3\" b=\" c=\"2\"/>", 1,
         true, 2},
        {"single bytes keep every attribute", "", "<r a=\"\xE3\" b=\"1\" c=\"2\"/>", 1, true, 3},
        {"white space after a UTF-8 mark in a tag", "\xEF\xBB\xBF",
         "<r \xEF\xBB\xBF a='1'\xEF\xBF\xBE b='2'/>", 1, true, 2},
        {"single bytes in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
         "<r><a>\xE3</a><b/></r>", 2, true},
        {"single bytes without a declaration", "", "<r><a>\xE3</a><b/></r>", 2, true},
        {"names may start with any byte from 127", "", "<r><\xC3\xA9/><\x7F/><_a/></r>", 2, true},
        {"a digit, colon or blank does not start a name", "", "<r><1/><:a/>< a/></r>", 1, true},
        {"names hold - . and :", "", "<r><a-b.c:d></a-b.c:d></r>", 2, true},
        {"end tag may carry white space", "", "<r><a></a ></r>", 2, true},
        {"unterminated comment ends the text", "", "<r><!-- <a><a>", 1, false},
        {"unterminated CDATA ends the text", "", "<r><![CDATA[ <a><a>", 1, false},
        {"a NUL byte ends the text", "", std::string("<r><a/>\0<b><b><b>", 16), 2, false},
        {"a NUL byte ends a start tag", "", std::string("<r a='1'\0 b='2' c='3'/>", 23), 1, false,
         1},
        // The scan stops at a NUL wherever it falls, never reading on to markup behind it.
        {"a NUL byte ends a comment", "", with_nul("<r><!--@--><a><b/></a></r>"), 1, false},
        {"a NUL byte ends a CDATA section", "", with_nul("<r><![CDATA[x@]]><a><b/></a></r>"), 1,
         false},
        {"a NUL byte ends an end tag", "", with_nul("<r><a></a@><b><c/></b></r>"), 2, false},
        {"a NUL byte ends a quoted value", "", with_nul("<r a='@'><b><c/></b></r>"), 1, false, 1},
        {"a NUL byte ends a reference's digits", "", with_nul("<r>&#x@;<a><b/></a></r>"), 1, false},
        {"a NUL byte ends a decimal reference", "", with_nul("<r>&#1@;<a><b/></a></r>"), 1, false},
        {"a NUL byte ends a UTF-8 sequence", utf8_declaration, with_nul("<r>\xE3@<a><b/></a></r>"),
         1, false},
        {"a NUL byte ends a processing instruction", "", with_nul("<r><?p @?><a><b/></a></r>"), 1,
         false},
        {"a NUL byte ends a declaration", "", with_nul("<?xml version='1.0'@?><r><a/></r>"), 0,
         true},
        {"a NUL byte ends white space between tags", "", with_nul("<r>\n <a/>\n @<b><c/></b></r>"),
         2, false},
        // A start tag whose name repeats the last one at its level, an end tag as long as its
        // element's name and white space as long as the last run at its level are taken in one
        // step: each row has a repeat that stops short of its shape.
        {"a name that goes on past its sibling's", "", "<r><abc>1</abc><abcd><x/></abcd></r>", 3,
         true},
        {"a sibling's name with attributes after it", "", "<r><a>1</a><a x='>' y='/'><b/></a></r>",
         3, true, 2},
        {"a sibling's name closing itself", "", "<r><a>1</a><a/><a><b/></a></r>", 3, true},
        {"an end tag shorter than its element's name", "", "<r><abcd></a><f><g/></f></r>", 3,
         false},
        {"an end tag longer than its element's name", "", "<r><ab></abcd><f><g/></f></r>", 3,
         false},
        {"an end tag with white space", "", "<r><a></a  ><f><g/></f></r>", 3, true},
        {"white space as long as the last run ends at a reference", "",
         "<r><a/>\n <a/>\n &lt;<b><c/></b></r>", 3, true},
        {"white space as long as the last run ends at a lead byte", utf8_declaration,
         "<r><a/>\n <a/>\n \xE3<b><x/></b></r>", 2, false},
    };
    return cases;
}

TEST(NestingScan, FindsTheDepthAndAttributesTinyXmlBuildsForEveryConstruct) {
    for (const auto& row : construct_cases()) {
        SCOPED_TRACE(row.name);
        const std::string text = row.prolog + row.body;
        const document_extent scanned = measure_document(text, no_stop);
        EXPECT_EQ(scanned.element_depth, row.depth);
        EXPECT_EQ(scanned.attributes_per_element, row.attributes);
        const tinyxml_result parsed = load_with_tinyxml(text);
        EXPECT_EQ(parsed.loaded, row.loads);
        if (parsed.loaded) {
            EXPECT_EQ(parsed.built.element_depth, row.depth);
            EXPECT_EQ(parsed.built.attributes_per_element, row.attributes);
            EXPECT_GE(scanned.node_levels, parsed.built.node_levels);
        }
    }
}

TEST(NestingScan, TheLimitFallsAtTheSameLevelInsideEveryConstruct) {
    for (const auto& row : construct_cases()) {
        SCOPED_TRACE(row.name);
        const auto wrapped = [&row](std::size_t levels) {
            return row.prolog + repeated("<w>", levels) + row.body + repeated("</w>", levels);
        };
        const std::size_t fitting = max_element_depth - row.depth;
        EXPECT_TRUE(within_document_limits(wrapped(fitting)));
        EXPECT_FALSE(within_document_limits(wrapped(fitting + 1)));
    }
}

TEST(NestingScan, FiveHundredLevelsPassAndFiveHundredAndOneDoNot) {
    struct case_row {
        const char* name;
        std::string text;
        bool within;
    };
    const case_row rows[] = {
        {"500 open elements", repeated("<a>", 500) + repeated("</a>", 500), true},
        {"501 open elements", repeated("<a>", 501) + repeated("</a>", 501), false},
        {"self-closing element at level 501", repeated("<a>", 500) + "<b/>" + repeated("</a>", 500),
         false},
        {"self-closing element at level 500", repeated("<a>", 499) + "<b/>" + repeated("</a>", 499),
         true},
        {"many siblings at level 500",
         repeated("<a>", 499) + repeated("<b></b><c/>", 1000) + repeated("</a>", 499), true},
        {"501 levels left open at the end", repeated("<a>", 501), false},
        {"501 levels of an unclosed tag", repeated("<a x='1'>", 500) + "<b", false},
        {"a deep document after the root is never parsed", "<r/>text" + repeated("<a>", 600), true},
        {"a deep document after a broken top-level declaration",
         "<r/><?xml version=1\"?>" + repeated("<a>", 600), true},
        {"50,000 levels", repeated("<a>", 50000) + repeated("</a>", 50000), false},
        {"50,000 levels with attributes and text",
         repeated("<a x=\"1\">t", 50000) + repeated("</a>", 50000), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(within_document_limits(row.text), row.within);
    }
}

// `count` attributes with names of their own: a0="v" a1="v" ...
std::string attributes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"v\"";
    return text;
}

TEST(NestingScan, SixtyFourAttributesPassAndSixtyFiveDoNot) {
    struct case_row {
        const char* name;
        std::string text;
        bool within;
    };
    const std::string most = attributes(max_attributes_per_element);
    const std::string too_many = attributes(max_attributes_per_element + 1);
    const case_row rows[] = {
        {"the most on the root", "<r" + most + "/>", true},
        {"one more on the root", "<r" + too_many + "/>", false},
        {"the most on every one of many elements",
         "<r" + most + ">" + repeated("<e" + most + "/>", 1000) + "</r>", true},
        {"one more on an open element deep down",
         repeated("<a>", 100) + "<e" + too_many + ">t</e>" + repeated("</a>", 100), false},
        {"one more on an element after the root", "<r/><e" + too_many + "/>", false},
        {"one more in a start tag that never ends", "<r" + too_many, false},
        {"100,000 on one element", "<r" + attributes(100000) + "/>", false},
        {"100,000 values in a declaration", "<?xml" + repeated(" version='1.0'", 100000) + "?><r/>",
         true},
        {"one more after the root's text is never parsed", "<r/>text<e" + too_many + "/>", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(within_document_limits(row.text), row.within);
    }
}

// Every node counts at its level, one more than the elements around it; a run of characters
// between markup counts as text even when it is white space, which TinyXML drops.
TEST(NestingScan, AddsUpTheLevelsOfAllNodes) {
    const std::pair<const char*, std::size_t> rows[] = {
        {"<r/>", 1},
        {"<r>a<b/>c</r>", 7},
        {"<r><b><c/></b></r>", 6},
        {"<!--c--><r><!--d--><![CDATA[e]]><?p?><!x></r>", 10},
        {"<r>\n  <b/>\n</r>", 7},
        {"<r>a &amp; b</r>", 3},
    };
    for (const auto& [text, levels] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(measure_document(text, no_stop).node_levels, levels);
    }
}

TEST(NestingScan, NodeLevelsStayWithinTheirShareOfTheText) {
    struct case_row {
        const char* name;
        std::string text;
        bool within;
    };
    const std::string down = repeated("<d>", max_element_depth - 1),
                      up = repeated("</d>", max_element_depth - 1);
    const case_row rows[] = {
        {"a million empty elements in a row", "<r>" + repeated("<a/>", 1000000) + "</r>", true},
        {"a thousand empty elements 500 levels down", down + repeated("<a/>", 1000) + up, true},
        {"ten thousand empty elements 500 levels down", down + repeated("<a/>", 10000) + up, false},
        {"ten thousand comments 500 levels down", down + repeated("<!---->", 10000) + up, false},
        {"a chain 100 levels deep, 2,000 times",
         "<r>" + repeated(repeated("<a>", 100) + repeated("</a>", 100), 2000) + "</r>", true},
        {"a chain 200 levels deep, 2,000 times",
         "<r>" + repeated(repeated("<a>", 200) + repeated("</a>", 200), 2000) + "</r>", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(within_document_limits(row.text), row.within);
    }
}

TEST(NestingScan, StopsCountingOnceALimitIsPassed) {
    const std::string deep = repeated("<a>", 50000);
    EXPECT_EQ(measure_document(deep, {10, 10, 1000000000}).element_depth, 11u);
    EXPECT_EQ(depth_of(deep), 50000u);
    const std::string crowded = "<r" + attributes(50000) + "/>";
    EXPECT_EQ(measure_document(crowded, {10, 10, 1000000000}).attributes_per_element, 11u);
    EXPECT_EQ(measure_document(crowded, no_stop).attributes_per_element, 50000u);
    EXPECT_EQ(measure_document(repeated("<a/>", 1000), {10, 10, 100}).node_levels, 101u);
}

// A run of references each reaching a far ';' must not make the scan quadratic: the answer
// comes back for a large text (no time is asserted; a quadratic scan would not finish).
TEST(NestingScan, LongRunsOfReferencesStayLinear) {
    const std::string text = "<r>" + repeated("&#Z", 200000) + repeated("1", 200000) + ";" +
                             repeated("&#x", 200000) + "</r>";
    EXPECT_EQ(depth_of(text), 1u);
}

}  // namespace

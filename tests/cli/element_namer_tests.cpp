// The element paths of check's JSON findings, asked in any order: a parent's children are walked
// onwards from the last one asked for, and from the first when the next lies before it.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "host/cli/node_place.h"

namespace {

TEST(ElementNamer, NamesEachNodeWhateverTheOrderOfAsking) {
    TiXmlDocument document;
    document.Parse(
        "<root><list><item>a</item><other/><item>b<!--c--></item><item/></list><list/><single/></"
        "root>");
    ASSERT_FALSE(document.Error());
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* list = root->FirstChildElement("list");
    const TiXmlElement* first = list->FirstChildElement("item");
    const TiXmlElement* second = first->NextSiblingElement("item");
    const TiXmlElement* third = second->NextSiblingElement("item");
    struct row {
        const TiXmlNode* node;
        const char* path;
    };
    const std::vector<row> rows = {
        {second, "root/list[1]/item[2]"},
        {third, "root/list[1]/item[3]"},
        {first, "root/list[1]/item[1]"},                // before the last one asked for
        {first->FirstChild(), "root/list[1]/item[1]"},  // a text has its element's path
        {second->LastChild(), "root/list[1]/item[2]"},
        {list->FirstChildElement("other"), "root/list[1]/other"},
        {list->NextSiblingElement("list"), "root/list[2]"},
        {root->FirstChildElement("single"), "root/single"},
        {third, "root/list[1]/item[3]"},
        {root, "root"},
    };
    cli::element_namer namer;
    for (const row& r : rows) EXPECT_EQ(namer.path_of(*r.node), r.path) << r.path;
}

}  // namespace

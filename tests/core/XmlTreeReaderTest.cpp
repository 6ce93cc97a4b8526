// The bounded XML reader against the property tree's own reader: the same tree for the
// documents both read, and the bounds where they are read.
#include "core/streams/XmlTreeReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <boost/property_tree/xml_parser.hpp>

#include "harness/XmlTreeHarness.h"

namespace xml_tree_reader_test {

using boost::property_tree::ptree;

// Flags 0 keep comments and the white space between elements, so the reader under test has to keep
// them too.
ptree propertyTreeReading(const std::string& text) {
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::read_xml(in, tree, 0);
    return tree;
}

// Builds the deep and long documents, as in 64 opening tags followed by 64 closing ones.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

TEST(XmlTreeReader, GivesThePropertyTreesForm) {
    // No expected trees are written out: whatever Boost makes of declarations, CDATA, character
    // references and the declared entity is the measure. The last document nests 65 elements, the
    // root, 63 a and one e, and has to fit the default bounds.
    const std::string documents[] = {
        "<root><a>1</a><a>2</a><b/></root>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n<root x=\"1\" y='two'>\n  "
        "<c>t</c>\n</root>",
        "<root>text <i>in</i> between<![CDATA[<raw> & ]]>&lt;&amp;&#x41;&#66;\xc3\xa9</root>",
        "<root><!-- inside --><?pi data?><e a=\"a&gt;b\"/></root>",
        "<!DOCTYPE root [<!ENTITY e \"expanded\"><!-- in the type -->]><root><v>&e;</v></root>",
        "<root><NativeDicomModel><DicomAttribute tag=\"00100010\" vr=\"PN\"><PersonName number=\"1\">"
        "<Alphabetic><FamilyName>Yamada</FamilyName></Alphabetic></PersonName></DicomAttribute>"
        "</NativeDicomModel></root>",
        "<root>" + repeated("<a>", 63) + "<e/>" + repeated("</a>", 63) + "</root>",
    };
    // Comparing trees covers the data, the names and the order of the children.
    for (const std::string& document : documents)
        EXPECT_EQ(XmlTreeReader::read(document, {}), propertyTreeReading(document)) << document;
}

TEST(XmlTreeReader, RefusesWhatPassesItsBoundsOrIsNotXml) {
    // Turns a refusal into its message. Empty text means the document was accepted, and an
    // exception of another type fails the test.
    const auto refusal = [](const std::string& text, const XmlTreeReader::Bounds& bounds) {
        try {
            XmlTreeReader::read(text, bounds);
        } catch (const XmlTreeReader::Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // 64 levels and 1000 counted items. The cases below stand just inside or just past these
    // numbers, or far beyond them.
    const XmlTreeReader::Bounds bounds{64, 1000};
    // The r element counts as a level: with 64 nested a it makes 65, one too many.
    EXPECT_EQ(refusal("<r>" + repeated("<a>", 64) + repeated("</a>", 64) + "</r>", bounds),
              "elements nest deeper than 64 levels");
    EXPECT_EQ(refusal("<r>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "</r>", bounds),
              "elements nest deeper than 64 levels");
    // r and 999 children make exactly 1000, which is still accepted. One more child is refused.
    EXPECT_EQ(refusal("<r>" + repeated("<a/>", 999) + "</r>", bounds), "");
    EXPECT_EQ(refusal("<r>" + repeated("<a/>", 1000) + "</r>", bounds),
              "more than 1000 elements, attributes and comments");
    // The attribute counts as well: r, x and 999 children make 1001.
    EXPECT_EQ(refusal("<r x='1'>" + repeated("<a/>", 999) + "</r>", bounds),
              "more than 1000 elements, attributes and comments");
    // rfind with position 0 tests for a prefix, so the message may go on with further detail.
    EXPECT_EQ(refusal("<r><a></r>", bounds).rfind("mismatched tag", 0), 0U);
    EXPECT_EQ(refusal("", bounds).rfind("no element found", 0), 0U);
    // Entities of a document type expand in attribute values only within a small bound.
    const std::string laughs = "<!DOCTYPE r [<!ENTITY a \"" + std::string(1000, 'x') + "\">" +
                               "<!ENTITY b \"" + repeated("&a;", 1000) + "\"><!ENTITY c \"" +
                               repeated("&b;", 1000) + "\">]><r v=\"&c;\"/>";
    // Full expansion would give 1000 × 1000 × 1000 characters, a billion, in one attribute. Any
    // refusal will do, so the wording is left open.
    EXPECT_NE(refusal(laughs, bounds), "");
}

// The fuzz target's checks, on the texts that once ended the start and on plain ones.
TEST(XmlTreeFuzzChecks, HoldOnDeepAndPlainTexts) {
    // Two texts put 100000 nested tags behind malformed markup, one has modest nesting with
    // attributes and a comment, and one is wide and flat.
    const std::string texts[] = {
        "<root'>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "<b'/></root>",
        "<!DOCTYPE[>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "]>",
        "<r>" + repeated("<a x='1'>", 15) + "<e y='2'/><!-- c -->" + repeated("</a>", 15) + "</r>",
        "<r>" + repeated("<a/>", 5000) + "</r>",
    };
    // Result 0 means the input was handled. The deep texts run to over 700000 characters, so a
    // failure shows just the first 40.
    for (const std::string& text : texts)
        EXPECT_EQ(
            fuzzharness::runXmlTreeInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0)
            << text.substr(0, 40);
}

} // namespace xml_tree_reader_test

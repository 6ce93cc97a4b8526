/*
 * Pins down the exact text that the XML helpers of ZubStream and the XMLGroup scope object
 * produce. Leaves are written to a memory stream and compared byte by byte, and Python's parser
 * reads one document back as an independent check. XMLGroup writes its opening line when
 * constructed and its closing line when destroyed, so C++ scopes decide the nesting, and failures
 * in the destructor need tests of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/geometry/dPoint.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "support/TestSupport.h"

namespace {

// Takes the whole content by pointer and length, so zero bytes would not end it early.
std::string written(MemZubStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getLength());
}

TEST(XMLWriterTest, WritesOneLinePerLeaf) {
    struct Case {
        std::function<void(ZubStream&)> write;
        std::string line;
    };
    // Control character 7 is dropped while the tab stays, and the invalid byte FF becomes the
    // UTF-8 form of U+FFFD. Colours are written from the low byte up: 0xFF8000 gives 0, 128, 255.
    // Point coordinates have 16 decimals, but a plain double is written in short form.
    const Case cases[] = {
        {[](ZubStream& s) { s.writeXmlText("t", "a<b\tc\x07"); }, "<t>a&lt;b\tc</t>\n"},
        {[](ZubStream& s) { s.writeXmlText("t", nullptr); }, "<t></t>\n"},
        {[](ZubStream& s) { s.writeXmlString("t", "\"x\" & 'y'"); },
         "<t>&quot;x&quot; &amp; &apos;y&apos;</t>\n"},
        {[](ZubStream& s) { s.writeXmlString("t", "a\xFF"); }, "<t>a\xEF\xBF\xBD</t>\n"},
        {[](ZubStream& s) { s.writeXmlColor("c", 0xFF8000); }, "<c>0,128,255</c>\n"},
        {[](ZubStream& s) {
             s.writeXmlPoint("p", platform::gfx::Point{-3, 4});
         },
         "<p>-3,4</p>\n"},
        {[](ZubStream& s) {
             s.writeXmlRect("r", platform::gfx::Rect{1, 2, 3, 4});
         },
         "<r>1,2,3,4</r>\n"},
        {[](ZubStream& s) { s.writeXmlDPoint("d", dPoint(0.5, -1, 1.0 / 3)); },
         "<d>0.5000000000000000,-1.0000000000000000,0.3333333333333333</d>\n"},
        {[](ZubStream& s) { s.writeXmlInt("i", -42); }, "<i>-42</i>\n"},
        {[](ZubStream& s) { s.writeXmlDouble("v", 0.5); }, "<v>0.5</v>\n"},
        {[](ZubStream& s) { s.writeXmlDouble("v", 1e20); }, "<v>1e+20</v>\n"},
        {[](ZubStream& s) { s.writeXmlBool("b", true); }, "<b>true</b>\n"},
        {[](ZubStream& s) { s.writeXmlBool("b", false); }, "<b>false</b>\n"},
    };
    for (const auto& c : cases) {
        MemZubStream stream;
        c.write(stream);
        EXPECT_EQ(written(stream), c.line);
    }
}

TEST(XMLWriterTest, GroupsWrapTheirChildren) {
    MemZubStream stream;
    {
        // The attribute text goes straight behind the name, so it has to bring its own leading
        // space.
        XMLGroup outer(&stream, "annotation", " type=\"line\"");
        {
            XMLGroup inner(&stream, "points");
            stream.writeXmlInt("n", 2);
        }
        // An empty name and a null stream both write nothing, neither on opening nor on closing.
        // Locals are destroyed in reverse order, so the outer group closes last.
        XMLGroup silent(&stream, "");
        XMLGroup detached(nullptr, "x");
        stream.writeXmlBool("visible", true);
    }
    EXPECT_EQ(written(stream), "<annotation type=\"line\">\n<points>\n<n>2</n>\n</points>\n"
                               "<visible>true</visible>\n</annotation>\n");
}

// Python's XML parser reads back what the writer made of awkward text.
TEST(XMLWriterTest, OutputParsesAsXml) {
    MemZubStream stream;
    // Two three-byte characters, the five characters XML escapes, and control characters. 01, 1F
    // and 7F are missing from the expected result, and the tab survives.
    const std::string text = "\xE6\x82\xA3\xE8\x80\x85 <&>\"' \x01\x1F\x7F\t end";
    {
        XMLGroup root(&stream, "root");
        stream.writeXmlString("text", text);
        stream.writeXmlDouble("value", 2.5);
    }
    // Bytes are used on both ends so that Python's text encoding settings have no say. The bar
    // joins the two values for a single comparison.
    const auto parsed = kytest::runPython("import sys, xml.etree.ElementTree as ET\n"
                                          "root = ET.fromstring(sys.stdin.buffer.read())\n"
                                          "sys.stdout.buffer.write(root.find('text').text.encode() + b'|' +\n"
                                          "                        root.find('value').text.encode())\n",
                                          written(stream));
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, "\xE6\x82\xA3\xE8\x80\x85 <&>\"' \t end|2.5");
}

// Fails every write once armed.
class FailingStream : public MemZubStream {
public:
    void write(const void* buffer, std::size_t count) override {
        if (failing) {
            throw std::runtime_error("disk full");
        }
        MemZubStream::write(buffer, count);
    }
    // Starts unarmed so that a group's opening line gets through. The tests arm it afterwards,
    // which leaves the closing line to fail.
    bool failing = false;
};

// Destructors are noexcept unless declared otherwise, so XMLGroup's must allow exceptions for the
// first half to pass. In the second half the stack is already unwinding, where an exception
// leaving a destructor would end the program. The write error must be swallowed there and the
// logic_error must arrive.
TEST(XMLWriterTest, FailedClosingLineReachesTheCaller) {
    FailingStream stream;
    EXPECT_THROW(
        {
            XMLGroup group(&stream, "g");
            stream.failing = true;
        },
        std::runtime_error);
    // Left by another exception, the group neither hides that one nor ends the program.
    FailingStream other;
    EXPECT_THROW(
        {
            XMLGroup group(&other, "g");
            other.failing = true;
            throw std::logic_error("export failed");
        },
        std::logic_error);
}

} // namespace

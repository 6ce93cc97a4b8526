// The stored forms of the text, stamp, template and bitmap kinds: their sections through an
// image record's save, load and a second save with the same text; the text read by
// configparser (stamp bits and template points included), the XML queried by xmllint and the
// text's presentation-state item shown by dcmdump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KindFiles.h"
#include "annot/Annotation.h"
#include "annotclin/AntBitmap.h"
#include "annotclin/AntStamp.h"
#include "annotclin/AntTemplate.h"
#include "annotclin/AntText.h"
#include "annotclin/LabelKinds.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "support/TestSupport.h"

namespace LabelKindFilesTest {

using namespace KindFiles;

/// The picture of the stamps: 10 × 3 bits, padded to whole bytes per row.
const std::string kStampBits = "STAMP=C04000FF8080FFFF0A1B2C3D\n";

/// One section of each stored form, in order: a text, a stamp, a stamp of width 0, a template,
/// one without a figure, a bitmap, a stamp of 65,536 square and a bitmap without a path.
const std::vector<Section> kKinds = {
    {"text", "CAPTION=first line%CR%second & <third>\nPOINT=120,80\n"},
    {"stamp", "RECT=10,20,30,30\nCX=10\nCY=3\n" + kStampBits},
    {"stamp", "RECT=0,0,10,10\nCX=0\nCY=3\n" + kStampBits},
    {"template", "OBJ_CENTER=400,300\nDEG=-30\nSUB=true\nDESCRIPTION=stem<br>size 3\nSPACING=0.5\n"
                 "SHAPE:1=0,0,10,0,10,20,0,0\nSHAPE:2=-5,-5,5,5\nLINE:1=0,-40,0,40\n"},
    {"template", "DESCRIPTION=no figure\n"},
    {"bitmap", "RECT=100,100,300,200\nPATH=/srv/pictures/logo.png\n"},
    {"stamp", "RECT=0,0,10,10\nCX=65536\nCY=65536\nSTAMP=00\n"},
    {"bitmap", "RECT=5,5,6,6\n"},
};

const std::string kSections = sectionsText(kKinds);

TEST(LabelKindFiles, SectionsRoundTripAndBadOnesAreDropped) {
    Registered registered(registerLabelAnnotations);
    auto first = loaded(kSections);
    Annotation& set = setOf(*first);
    // A stamp of width 0 or 65,536 and a template without a figure do not load.
    ASSERT_EQ(set.getCount(), 5);
    const char* const kinds[] = {"text", "stamp", "template", "bitmap", "bitmap"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(set.getAt(i)->getTypeName(), kinds[i]);
    }
    EXPECT_EQ(set.getAt(0)->getCaption(), "first line\nsecond & <third>");
    auto* stamp = dynamic_cast<AntStamp*>(set.getAt(1));
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->getItem()->toHexText(), "C04000FF8080FFFF0A1B2C3D");
    auto* figure = dynamic_cast<AntTemplate*>(set.getAt(2));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getDeg(), -30);
    EXPECT_EQ(figure->getResultText(), "stem\r\nsize 3");

    const std::string once = saved(*first);
    EXPECT_EQ(once, saved(*loaded(once)));

    const auto parsed = readByConfigparser(R"(n = int(p['ANNOTATION']['COUNT'])
print(n, ' '.join(p['ANT:%d' % i]['TYPE'] for i in range(1, n + 1)))
t = p['ANT:1']
print(t['POINT'], t['CAPTION'])
s = p['ANT:2']
bits = bytes.fromhex(s['STAMP'])
print(s['RECT'], s['CX'], s['CY'], len(bits), bits[3], bits[4] >> 7)
f = p['ANT:3']
shapes = [[int(v) for v in f['SHAPE:%d' % k].split(',')] for k in (1, 2)]
print(f['DEG'], f['SUB'], f['SPACING'], f['DESCRIPTION'], shapes, f['LINE:1'], f['OUTER'], 'SHAPE:3' in f, 'POS' in f)
b = p['ANT:4']
print(b['RECT'], b['PATH'], repr(p['ANT:5']['PATH']))
)",
                                           once);
    EXPECT_EQ(parsed.out,
              "5 text stamp template bitmap bitmap\n"
              "120,80 first line%CR%second & <third>\n"
              "10,20,30,30 10 3 12 255 1\n"
              "-30 true 0.5 stem<BR>size 3 [[0, 0, 10, 0, 10, 20, 0, 0], [-5, -5, 5, 5]] 0,-40,0,40 "
              "-5,-5,10,20 False False\n"
              "100,100,300,200 /srv/pictures/logo.png ''\n")
        << parsed.err;
}

TEST(LabelKindFiles, XmlAndTheTextItemAsXmllintAndDcmdumpFindThem) {
    Registered registered(registerLabelAnnotations);
    auto image = loaded(kSections);
    Annotation& set = setOf(*image);
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        writeObjectsXml(stream, set);
        AntTemplate figureless;
        XMLGroup one(&stream, "template9");
        figureless.writeXml(stream);
    }
    kytest::TempDir folder;
    const std::string path = folder.file("labels.xml");
    writeStream(path, stream);
    expectXPaths(path, {
                           {"string(//text1/point)", "120,80"},
                           {"string(//stamp2/rect)", "10,20,30,30"},
                           {"string(//stamp2/cx)", "10"},
                           {"string(//stamp2/cy)", "3"},
                           {"string(//stamp2/stamp)", "C04000FF8080FFFF0A1B2C3D"},
                           {"string(//template3/degree)", "-30"},
                           {"string(//template3/subline)", "true"},
                           {"count(//template3/*[starts-with(name(), 'shape')])", "0"},
                           {"count(//template9/*)", "0"},
                           {"string(//bitmap4/rect)", "100,100,300,200"},
                           {"string(//bitmap4/path)", "/srv/pictures/logo.png"},
                       });

    // Only the text exports an item: a text object anchored at its point, justified "LEFT".
    for (int i = 0; i < set.getCount(); ++i) {
        const std::string dump = graphicDump(*set.getAt(i), folder.file("kind.dcm"));
        const bool isText = set.getAt(i)->getTypeName() == "text";
        EXPECT_EQ(dump.find("[LEFT]") != std::string::npos, isText) << set.getAt(i)->getTypeName() << "\n"
                                                                    << dump;
        EXPECT_EQ(dump.find("second & <third>") != std::string::npos, isText) << dump;
    }
}

} // namespace LabelKindFilesTest

// The stored forms of the spine chains: sections through an image record's save, load and a
// second save with the same text; the text read by configparser, the XML export queried by
// xmllint (its numbered element names are kept as the file format has them) and the
// presentation-state items shown by dcmdump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KindFiles.h"
#include "annotclin/LabelKinds.h"
#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "support/TestSupport.h"

namespace SpineFilesTest {

using namespace KindFiles;

/// The label kinds with the English messages their labels come from.
void registerSpines() {
    util::loadMessageTable("en");
    registerLabelAnnotations();
}

/// A chain of two arrows (the first with its patient position), a chain without arrows and a
/// chain of two circles.
const std::vector<Section> kKinds = {
    {"spine", "COLOR=255,255,0\nDIRECTION=Top\nSTART_LABEL=21\nARROW=2\n"
              "PTS:1=300,200\nPTE:1=360,200\nPTPOS:1=-12.5,40.25,1003\nLABEL:1=L3\n"
              "PTS:2=300,260\nPTE:2=360,260\nLABEL:2=L2\n"},
    {"spine", "DIRECTION=Bottom\n"},
    {"spine2", "DIRECTION=Bottom\nSTART_LABEL=3\nARROW=0\nDIAMETER=25\nARROWLENGTH=60\n"
               "LABEL:1=C4\nRECT:1=100,100,140,140\nPTPOS:1=1,2,3\nLABEL:2=C5\nRECT:2=100,180,140,220\n"},
};

const std::string kSections = sectionsText(kKinds);

/// The XML export of one object, written at path.
void writeXmlOf(const AntObject& object, const std::string& path) {
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        object.writeXml(stream);
    }
    writeStream(path, stream);
}

TEST(SpineFiles, SectionsRoundTripAndConfigparserReadsThem) {
    Registered registered(registerSpines);
    auto first = loaded(kSections);
    ASSERT_EQ(setOf(*first).getCount(), 3);
    const std::string once = saved(*first);
    EXPECT_EQ(once, saved(*loaded(once)));

    const auto parsed = readByConfigparser(R"(s = p['ANT:1']
print(p['ANNOTATION']['COUNT'], s['TYPE'], s['DIRECTION'], s['START_LABEL'], s['ARROW'])
print(s['PTS:1'], s['PTE:1'], [float(v) for v in s['PTPOS:1'].split(',')], s['LABEL:1'], s['LABEL:2'])
print([float(v) for v in s['PTPOS:2'].split(',')], 'LABEL:3' in s, p['ANT:2']['DIRECTION'], 'LABEL:1' in p['ANT:2'])
c = p['ANT:3']
print(c['TYPE'], c['START_LABEL'], c['DIAMETER'], c['ARROWLENGTH'], c['LABEL:1'], c['RECT:1'], c['LABEL:2'], c['RECT:2'])
print([float(v) for v in c['PTPOS:1'].split(',')], [float(v) for v in c['PTPOS:2'].split(',')], 'RECT' in c, 'TEXT' in c)
)",
                                           once);
    EXPECT_EQ(parsed.out, "3 spine Top 21 2\n"
                          "300,200 360,200 [-12.5, 40.25, 1003.0] L3 L2\n"
                          "[0.0, 0.0, 0.0] False Bottom False\n"
                          "spine2 3 25 60 C4 100,100,140,140 C5 100,180,140,220\n"
                          "[1.0, 2.0, 3.0] [0.0, 0.0, 0.0] False False\n")
        << parsed.err;
}

TEST(SpineFiles, XmlAndPresentationStateItemsAsXmllintAndDcmdumpFindThem) {
    Registered registered(registerSpines);
    auto image = loaded(kSections);
    const AntObject& spine = *setOf(*image).getAt(0);
    kytest::TempDir folder;
    const std::string path = folder.file("spine.xml");
    writeXmlOf(spine, path);
    expectXPaths(path, {
                           {"string(//spine/*[name()='pts:1'])", "300,200"},
                           {"string(//spine/*[name()='pte:2'])", "360,260"},
                           {"string(//spine/*[name()='ptpos:1'])",
                            "-12.5000000000000000,40.2500000000000000,1003.0000000000000000"},
                           {"string(//spine/*[name()='label:2'])", "L2"},
                           {"count(//spine/*)", "8"},
                           {"count(//direction)", "0"},
                       });

    // Each arrow exports its shaft, its head and its label.
    const std::string dump = graphicDump(spine, folder.file("spine.dcm"));
    EXPECT_EQ(countItems(dump, "POLYLINE"), 4) << dump;
    EXPECT_NE(dump.find("[L3]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[L2]"), std::string::npos) << dump;

    // The circles' own elements and ellipses; their arrows and positions stay out.
    const AntObject& circles = *setOf(*image).getAt(2);
    const std::string circlePath = folder.file("spine2.xml");
    writeXmlOf(circles, circlePath);
    expectXPaths(circlePath, {
                                 {"count(//spine2/rect)", "2"},
                                 {"string(//spine2/rect[2])", "100,180,140,220"},
                                 {"string(//spine2/caption[1])", "C4"},
                                 {"count(//spine2/start)", "0"},
                                 {"count(//spine2/*[starts-with(name(), 'ptpos')])", "0"},
                             });
    const std::string ellipseDump = graphicDump(circles, folder.file("spine2.dcm"));
    EXPECT_EQ(countItems(ellipseDump, "ELLIPSE"), 2) << ellipseDump;
}

} // namespace SpineFilesTest

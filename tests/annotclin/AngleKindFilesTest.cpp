// The stored forms of the ratio, index and angle kinds: one section of each, built from a table,
// through an image record's save, load and a second save with the same text; unknown ratio
// variants dropped; the text read by configparser, the XML export queried by xmllint and the
// presentation-state items shown by dcmdump.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "KindFiles.h"
#include "annot/Annotation.h"
#include "annotclin/AngleKinds.h"
#include "annotclin/AntAngle2l.h"
#include "annotclin/AntAngleAA.h"
#include "annotclin/AntCRatio.h"
#include "annotclin/AntEvansIdx.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "support/TestSupport.h"

namespace AngleKindFilesTest {

using namespace KindFiles;

// Stored forms.

/// A line stored as two point keys.
std::string ends(const std::string& startKey, const std::string& endKey, int x1, int y1, int x2, int y2) {
    const auto point = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    return startKey + "=" + point(x1, y1) + "\n" + endKey + "=" + point(x2, y2) + "\n";
}

/// The NAME_START and NAME_END keys of the ratio kinds.
std::string named(const std::string& name, int x1, int y1, int x2, int y2) {
    return ends(name + "_START", name + "_END", x1, y1, x2, y2);
}

/// The STARTn and ENDn keys of the angle kinds.
std::string numbered(int n, int x1, int y1, int x2, int y2) {
    return ends("START" + std::to_string(n), "END" + std::to_string(n), x1, y1, x2, y2);
}

/// The chest of the ratio sections: a centre line, the heart's markers half as far down and
/// the breast's 100 further down, all of one length.
std::string chest(int top, int length) {
    const auto marker = [&](const char* name, int x, int y) { return named(name, x, y, x, y + length); };
    return marker("CENTER", 500, top) + marker("HLEFT", 300, top / 2) + marker("HRIGHT", 700, top / 2) +
           marker("BLEFT", 100, top + 100) + marker("BRIGHT", 900, top + 100);
}

/// One section of each stored form, in order: the ratio variants (4 and -1 unknown, a missing
/// type the one-drag ratio), the Evans index, a plain line and the angle and index kinds.
const std::vector<Section> kKinds = {
    {"cratio", chest(100, 800) + "DRAWLINE=true\nCRATIO_TYPE=0\n"},
    {"cratio", chest(100, 800) + "DRAWLINE=false\nCRATIO_TYPE=1\n"},
    {"cratio", chest(0, 1000) + "CRATIO_TYPE=2\n"},
    {"cratio", named("CENTER", 500, 0, 500, 1000) + named("HLEFT", 300, 0, 300, 1000) +
                   named("HRIGHT", 700, 0, 700, 1000) + "CRATIO_TYPE=3\n"},
    {"cratio", named("CENTER", 500, 0, 500, 1000) + "CRATIO_TYPE=4\n"},
    {"cratio", named("CENTER", 500, 0, 500, 1000) + "CRATIO_TYPE=-1\n"},
    {"cratio", named("CENTER", 500, 0, 500, 1000) + named("HLEFT", 300, 0, 300, 1000)},
    {"evans_idx", named("CENTER", 500, 0, 500, 1000) + named("ILEFT", 400, -200, 400, 800) +
                      named("IRIGHT", 600, -200, 600, 800) + named("OLEFT", 200, -150, 200, 850) +
                      named("ORIGHT", 800, -150, 800, 850)},
    {"line", ends("START", "END", 1, 2, 30, 40)},
    {"angle_2line", numbered(1, 100, 500, 500, 500) + numbered(2, 300, 500, 464, 385)},
    {"angle_2line",
     numbered(1, 200, 300, 400, 300) + numbered(2, 400, 600, 600, 527) + "OBTUSE=true\nCOBB=true\n"},
    {"angle_3point", ends("FIRST", "SECOND", 0, 0, 100, 0) + "THARD=100,100\n"},
    {"angle_CE", ends("FIRST", "SECOND", 100, 200, 300, 200) + "THARD=120,150\n"},
    {"angle_AA", numbered(1, 100, 300, 500, 300) + numbered(2, 120, 200, 200, 230) +
                     numbered(3, 480, 200, 400, 230) + "RESULTPOINT2=30,40\nOBTUSE1=true\n"},
    {"vertebral", ends("1:START", "1:END", 100, 100, 100, 160) +
                      ends("2:START", "2:END", 150, 100, 150, 150) +
                      ends("3:START", "3:END", 200, 100, 200, 162)},
    {"fta", "ISLEFT=false\n" + numbered(1, 160, 100, 240, 100) + numbered(2, 160, 300, 240, 300) +
                numbered(3, 160, 500, 240, 500) + numbered(4, 180, 700, 260, 700)},
};

const std::string kSections = sectionsText(kKinds);

TEST(AngleKindFiles, SectionsRoundTripAndKeepTheirNamesAndNumbers) {
    Registered registered(registerAngleAnnotations);
    auto first = loaded(kSections);
    Annotation& set = setOf(*first);
    // Types 4 and -1 load nothing; a missing type is the one-drag ratio.
    ASSERT_EQ(set.getCount(), 14);
    const int expectedTypes[] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i) {
        auto* ratio = dynamic_cast<AntCRatio*>(set.getAt(i));
        ASSERT_NE(ratio, nullptr) << i;
        EXPECT_EQ(ratio->getCRatioType(), expectedTypes[i]) << i;
    }
    EXPECT_FALSE(dynamic_cast<AntCRatio*>(set.getAt(1))->isShown());
    // A marker's midpoint is the point, wherever its ends were put.
    EXPECT_EQ(dynamic_cast<AntCRatio*>(set.getAt(0))->getSegment(1), LineSegment(300, 450, 700, 450));
    EXPECT_EQ(dynamic_cast<AntEvansIdx*>(set.getAt(5))->getSegment(1), LineSegment(400, 300, 600, 300));
    EXPECT_EQ(dynamic_cast<AntEvansIdx*>(set.getAt(5))->getSegment(2), LineSegment(200, 350, 800, 350));
    // COBB chooses the class; a missing OBTUSE takes the default.
    EXPECT_EQ(dynamic_cast<AntAngleCobb*>(set.getAt(7)), nullptr);
    ASSERT_NE(dynamic_cast<AntAngle2l*>(set.getAt(7)), nullptr);
    EXPECT_FALSE(dynamic_cast<AntAngle2l*>(set.getAt(7))->isObtuse());
    ASSERT_NE(dynamic_cast<AntAngleCobb*>(set.getAt(8)), nullptr);
    EXPECT_TRUE(dynamic_cast<AntAngleCobb*>(set.getAt(8))->isObtuse());
    const char* const kinds[] = {"angle_2line", "angle_2line", "angle_3point", "angle_CE",
                                 "angle_AA",    "vertebral",   "fta"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(set.getAt(7 + i)->getTypeName(), kinds[i]);
    }

    const std::string once = saved(*first);
    EXPECT_EQ(once, saved(*loaded(once)));

    // configparser reads the text: the markers are the centre line moved onto each point, the
    // variants end with their own number, the Evans section has neither DRAWLINE nor a type.
    const auto parsed = readByConfigparser(R"(n = int(p['ANNOTATION']['COUNT'])
print(n, ' '.join(p['ANT:%d' % i]['TYPE'] for i in range(1, n + 1)))
print(' '.join(p['ANT:%d' % i]['CRATIO_TYPE'] for i in range(1, 6)))
print(p['ANT:1']['HLEFT_START'], p['ANT:1']['HLEFT_END'], p['ANT:2']['DRAWLINE'], p['ANT:3']['DRAWLINE'])
e = p['ANT:6']
print(' '.join(k for k in e if k[0] in 'IO' and k.endswith(('_START', '_END'))), 'DRAWLINE' in e, 'CRATIO_TYPE' in e)
print('COBB' in p['ANT:8'], p['ANT:9']['COBB'], p['ANT:8']['OBTUSE'], p['ANT:10']['THARD'], p['ANT:11']['THARD'])
a = p['ANT:12']
print('RESULTPOINT1' in a, a['RESULTPOINT2'], a['OBTUSE1'], a['OBTUSE2'], p['ANT:13']['3:END'], p['ANT:14']['ISLEFT'], p['ANT:14']['END4'])
)",
                                           once);
    EXPECT_EQ(parsed.out, "14 cratio cratio cratio cratio cratio evans_idx line angle_2line angle_2line "
                          "angle_3point angle_CE angle_AA vertebral fta\n"
                          "0 1 2 3 0\n"
                          "300,50 300,850 false true\n"
                          "ILEFT_START ILEFT_END IRIGHT_START IRIGHT_END OLEFT_START OLEFT_END ORIGHT_START "
                          "ORIGHT_END False False\n"
                          "False true false 100,100 120,150\n"
                          "False 30,40 true false 200,162 false 260,700\n")
        << parsed.err;
}

TEST(AngleKindFiles, XmlAndPresentationStateItemsAsXmllintAndDcmdumpFindThem) {
    Registered registered(registerAngleAnnotations);
    auto image = loaded(kSections);
    Annotation& set = setOf(*image);
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        writeObjectsXml(stream, set);
    }
    kytest::TempDir folder;
    const std::string path = folder.file("ratios.xml");
    writeStream(path, stream);
    expectXPaths(path, {
                           {"string(//cratio1/hart1/start)", "300,50"},
                           {"string(//cratio1/breast2/end)", "900,1000"},
                           {"string(//cratio1/center/end)", "500,900"},
                           {"count(//cratio1/cratiotype)", "1"},
                           {"string(//cratio2/drawline)", "false"},
                           {"count(//cratio3/cratiotype)", "2"},
                           {"string(//cratio3/cratiotype[1])", "1"},
                           {"string(//cratio3/cratiotype[2])", "2"},
                           {"string(//cratio4/cratiotype[2])", "3"},
                           {"string(//evans_idx6/inner1/start)", "400,-200"},
                           {"string(//evans_idx6/outer2/end)", "800,850"},
                           {"count(//evans_idx6/drawline)", "0"},
                       });

    // The graphic items of each kind: its lines (the ratio's and the index's centre line and
    // four markers), the three-point angle's polyline, the centre-edge baseline and edge point.
    const std::map<std::string, std::map<std::string, int>> items = {
        {"cratio", {{"POLYLINE", 5}}},
        {"evans_idx", {{"POLYLINE", 5}}},
        {"angle_2line", {{"POLYLINE", 2}}},
        {"angle_3point", {{"POLYLINE", 1}}},
        {"angle_CE", {{"POLYLINE", 1}, {"POINT", 1}}},
        {"angle_AA", {{"POLYLINE", 3}}},
        {"vertebral", {{"POLYLINE", 3}}},
        {"fta", {{"POLYLINE", 4}}}};
    for (int i = 0; i < set.getCount(); ++i) {
        const AntObject& ant = *set.getAt(i);
        const auto expected = items.find(ant.getTypeName());
        if (expected == items.end()) {
            continue;
        }
        const std::string dump = graphicDump(ant, folder.file("kind.dcm"));
        for (const auto& [type, count] : expected->second) {
            EXPECT_EQ(countItems(dump, type), count) << ant.getTypeName() << " " << type << "\n" << dump;
        }
    }
}

} // namespace AngleKindFilesTest

// The stored forms of the ratio, index and angle kinds: one section of each through an image
// record's save, load and a second save with the same text; unknown ratio variants dropped;
// the text read by configparser, the XML export queried by xmllint and the presentation-state
// items shown by dcmdump.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/TestAnt.h"
#include "annotclin/AngleKinds.h"
#include "annotclin/AntAngle2l.h"
#include "annotclin/AntAngleAA.h"
#include "annotclin/AntCRatio.h"
#include "annotclin/AntEvansIdx.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "dicom/SFDicomFile.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace AngleKindFilesTest {

struct Registered {
    Registered() {
        installAnnotationSets();
        registerAngleAnnotations();
    }
    ~Registered() { AnnotationSetFactory::install(nullptr); }
};

// Stored forms.

const char* const kSections = R"([ANNOTATION]
COUNT=16
[ANT:1]
TYPE=cratio
CENTER_START=500,100
CENTER_END=500,900
HLEFT_START=300,50
HLEFT_END=300,850
HRIGHT_START=700,50
HRIGHT_END=700,850
BLEFT_START=100,200
BLEFT_END=100,1000
BRIGHT_START=900,200
BRIGHT_END=900,1000
DRAWLINE=true
CRATIO_TYPE=0
[ANT:2]
TYPE=cratio
CENTER_START=500,100
CENTER_END=500,900
HLEFT_START=300,50
HLEFT_END=300,850
HRIGHT_START=700,50
HRIGHT_END=700,850
BLEFT_START=100,200
BLEFT_END=100,1000
BRIGHT_START=900,200
BRIGHT_END=900,1000
DRAWLINE=false
CRATIO_TYPE=1
[ANT:3]
TYPE=cratio
CENTER_START=500,0
CENTER_END=500,1000
HLEFT_START=300,0
HLEFT_END=300,1000
HRIGHT_START=700,0
HRIGHT_END=700,1000
BLEFT_START=100,100
BLEFT_END=100,1100
BRIGHT_START=900,100
BRIGHT_END=900,1100
CRATIO_TYPE=2
[ANT:4]
TYPE=cratio
CENTER_START=500,0
CENTER_END=500,1000
HLEFT_START=300,0
HLEFT_END=300,1000
HRIGHT_START=700,0
HRIGHT_END=700,1000
CRATIO_TYPE=3
[ANT:5]
TYPE=cratio
CENTER_START=500,0
CENTER_END=500,1000
CRATIO_TYPE=4
[ANT:6]
TYPE=cratio
CENTER_START=500,0
CENTER_END=500,1000
CRATIO_TYPE=-1
[ANT:7]
TYPE=cratio
CENTER_START=500,0
CENTER_END=500,1000
HLEFT_START=300,0
HLEFT_END=300,1000
[ANT:8]
TYPE=evans_idx
CENTER_START=500,0
CENTER_END=500,1000
ILEFT_START=400,-200
ILEFT_END=400,800
IRIGHT_START=600,-200
IRIGHT_END=600,800
OLEFT_START=200,-150
OLEFT_END=200,850
ORIGHT_START=800,-150
ORIGHT_END=800,850
[ANT:9]
TYPE=line
START=1,2
END=30,40
[ANT:10]
TYPE=angle_2line
START1=100,500
END1=500,500
START2=300,500
END2=464,385
[ANT:11]
TYPE=angle_2line
START1=200,300
END1=400,300
START2=400,600
END2=600,527
OBTUSE=true
COBB=true
[ANT:12]
TYPE=angle_3point
FIRST=0,0
SECOND=100,0
THARD=100,100
[ANT:13]
TYPE=angle_CE
FIRST=100,200
SECOND=300,200
THARD=120,150
[ANT:14]
TYPE=angle_AA
START1=100,300
END1=500,300
START2=120,200
END2=200,230
START3=480,200
END3=400,230
RESULTPOINT2=30,40
OBTUSE1=true
[ANT:15]
TYPE=vertebral
1:START=100,100
1:END=100,160
2:START=150,100
2:END=150,150
3:START=200,100
3:END=200,162
[ANT:16]
TYPE=fta
ISLEFT=false
START1=160,100
END1=240,100
START2=160,300
END2=240,300
START3=160,500
END3=240,500
START4=180,700
END4=260,700
)";

std::string saved(ImageInfo& image) {
    IniFileManager out;
    image.saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

std::unique_ptr<ImageInfo> loaded(const std::string& text) {
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 1000, 1000);
    image->loadAnnotations(in);
    return image;
}

Annotation& setOf(ImageInfo& image) {
    return *dynamic_cast<Annotation*>(image.getAnnotation(false));
}

TEST(AngleKindFiles, SectionsRoundTripAndKeepTheirNamesAndNumbers) {
    Registered registered;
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
    const auto parsed = kytest::runPython(R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(sys.stdin.read())
n = int(p['ANNOTATION']['COUNT'])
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
    Registered registered;
    auto image = loaded(kSections);
    Annotation& set = setOf(*image);
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        for (int i = 0; i < set.getCount(); ++i) {
            XMLGroup one(&stream, set.getAt(i)->getTypeName() + std::to_string(i + 1));
            set.getAt(i)->writeXml(stream);
        }
    }
    kytest::TempDir folder;
    const std::string path = folder.file("ratios.xml");
    kytest::writeFile(
        path, std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition()));
    const struct {
        const char* xpath;
        const char* value;
    } cases[] = {
        {"string(//cratio1/hart1/start)", "300,50"},    {"string(//cratio1/breast2/end)", "900,1000"},
        {"string(//cratio1/center/end)", "500,900"},    {"count(//cratio1/cratiotype)", "1"},
        {"string(//cratio2/drawline)", "false"},        {"count(//cratio3/cratiotype)", "2"},
        {"string(//cratio3/cratiotype[1])", "1"},       {"string(//cratio3/cratiotype[2])", "2"},
        {"string(//cratio4/cratiotype[2])", "3"},       {"string(//evans_idx6/inner1/start)", "400,-200"},
        {"string(//evans_idx6/outer2/end)", "800,850"}, {"count(//evans_idx6/drawline)", "0"},
    };
    for (const auto& c : cases) {
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, path});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }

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
        SFDicomFile file(dicomfix::dictionary());
        file.setTransferSyntax(1, 0);
        ant.writeGraphic(file);
        const std::string dcm = folder.file("kind.dcm");
        ASSERT_TRUE(file.save(dcm, false));
        const std::string dump = dcmdump::run(dcm, {});
        for (const auto& [type, count] : expected->second) {
            int found = 0;
            for (std::size_t at = dump.find("[" + type); at != std::string::npos;
                 at = dump.find("[" + type, at + 1)) {
                ++found;
            }
            EXPECT_EQ(found, count) << ant.getTypeName() << " " << type << "\n" << dump;
        }
    }
}

} // namespace AngleKindFilesTest

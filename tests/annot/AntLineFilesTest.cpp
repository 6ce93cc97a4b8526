// The stored forms of the line and point kinds: one section of each through an image record's
// save, load and a second save with the same text; the text read by Python's configparser, the
// XML export queried by xmllint and the presentation-state items shown by dcmdump.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntFactory.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "dicom/SFDicomFile.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace AntLineFilesTest {

/// One section per kind, as files hold them (older spellings included).
const char* const kSections = R"([ANNOTATION]
COUNT=24
[ANT:1]
TYPE=line
START=1,2
END=30,40
[ANT:2]
TYPE=arrow
START=10,10
END=80,40
ARROW=2
[ANT:3]
TYPE=arrow
START=10,10
END=80,40
HASNO=true
NO=7
[ANT:4]
TYPE=balloon
START=5,5
END=50,50
TRANS=true
CAPTION=note
[ANT:5]
TYPE=distance
START=0,0
END=90,0
SPLIT=2
[ANT:6]
TYPE=angle_horz
START=0,0
END=40,30
[ANT:7]
TYPE=multiAxis
1:1:START=0,0
1:1:END=10,0
1:2:START=5,-2
1:2:END=5,3
2:MINUS=true
2:1:START=0,0
2:1:END=0,4
2:2:START=0,0
2:2:END=2,0
[ANT:8]
TYPE=multiDistance
START=0,0
END=25,0
1:MINUS=true
1:START=0,0
1:END=0,6
[ANT:9]
TYPE=ratio
START1=0,0
END1=30,0
START2=0,10
END2=60,10
[ANT:10]
TYPE=axis
START1=0,0
END1=100,0
START2=50,-50
END2=50,50
[ANT:11]
TYPE=split
START=0,0
END=120,40
SPLIT=3
[ANT:12]
TYPE=pt2line
FIRST=0,0
SECOND=100,0
THARD=150,40
[ANT:13]
TYPE=lineMap
START=10,10
END=90,10
STRESS=0.5
GRAPH=100,140,180,180
[ANT:14]
TYPE=parallel
START1=0,0
END1=100,0
START2=0,50
END2=40,50
[ANT:15]
TYPE=parallelDistance
START1=0,0
END1=100,0
START2=0,50
END2=40,50
[ANT:16]
TYPE=parallelRatio
START1=0,0
END1=100,0
START2=0,50
END2=40,50
[ANT:17]
TYPE=vertical
START1=0,0
END1=100,0
START2=50,30
END2=50,80
[ANT:18]
TYPE=point
POINT=20,20
[ANT:19]
TYPE=2Dpos
POINT=30,30
[ANT:20]
TYPE=3Dpos
POINT=40,40
[ANT:21]
TYPE=number
POINT=50,50
NO=3
[ANT:22]
TYPE=pointArrow
POINT=60,60
WAY=3
[ANT:23]
TYPE=arrowHead
START=10,10
END=60,10
[ANT:24]
TYPE=arrow
START=20,20
END=70,20
HASNO=true
NO=3
)";

struct Registered {
    Registered() { installAnnotationSets(); }
    ~Registered() { AnnotationSetFactory::install(nullptr); }
};

std::string saved(ImageInfo& image) {
    IniFileManager out;
    image.saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

std::unique_ptr<ImageInfo> loaded(const std::string& text) {
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    auto image = annottest::imageAt(1.0);
    image->loadAnnotations(in);
    return image;
}

Annotation& setOf(ImageInfo& image) {
    return *dynamic_cast<Annotation*>(image.getAnnotation(false));
}

TEST(AntLineFiles, EveryKindRoundTripsThroughTheImageRecord) {
    Registered registered;
    auto first = loaded(kSections);
    ASSERT_NE(first->getAnnotation(false), nullptr);
    ASSERT_EQ(setOf(*first).getCount(), 24);
    const std::string once = saved(*first);
    const std::string twice = saved(*loaded(once));
    EXPECT_EQ(once, twice);

    IniFileManager check;
    check.parseText(once.data(), static_cast<int>(once.size()));
    // The normalisations: older density names, the legacy unnumbered segment, renumbered arrows.
    EXPECT_EQ(check.getString("ANT:19", "TYPE", ""), "density");
    EXPECT_EQ(check.getString("ANT:20", "TYPE", ""), "density");
    EXPECT_EQ(check.getString("ANT:8", "START", "none"), "none");
    EXPECT_EQ(check.getString("ANT:8", "1:END", ""), "25,0");
    EXPECT_EQ(check.getString("ANT:8", "2:MINUS", ""), "true");
    EXPECT_EQ(check.getString("ANT:3", "NO", ""), "1");
    // The set numbers every numbered kind in one run: the number and the point arrow come between.
    EXPECT_EQ(check.getString("ANT:24", "NO", ""), "4");
    EXPECT_EQ(check.getString("ANT:11", "SPLIT", ""), "3");
    EXPECT_EQ(check.getString("ANT:13", "STRESS", ""), "0.5");
    EXPECT_EQ(check.getString("ANT:12", "THARD", ""), "150,40");

    // configparser reads every section with its keys.
    const auto parsed = kytest::runPython(R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(sys.stdin.read())
n = int(p['ANNOTATION']['COUNT'])
print(n, ' '.join(p['ANT:%d' % i]['TYPE'] for i in range(1, n + 1)), p['ANT:7']['2:2:END'])
)",
                                          once);
    EXPECT_EQ(parsed.out,
              "24 line arrow arrow balloon distance angle_horz multiAxis multiDistance ratio axis "
              "split pt2line lineMap parallel parallelDistance parallelRatio vertical point density "
              "density number pointArrow arrowHead arrow 2,0\n")
        << parsed.err;
}

TEST(AntLineFiles, XmlElementsOfEachKindAsXmllintFindsThem) {
    Registered registered;
    auto image = loaded(kSections);
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        Annotation& set = setOf(*image);
        for (int i = 0; i < set.getCount(); ++i) {
            XMLGroup one(&stream, set.getAt(i)->getTypeName());
            set.getAt(i)->writeXml(stream);
        }
    }
    const std::string path = std::filesystem::temp_directory_path() / "ky-annot-lines.xml";
    kytest::writeFile(
        path, std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition()));
    const struct {
        const char* xpath;
        const char* value;
    } cases[] = {
        {"string(//multiAxis/axislist/axis[2]/minus)", "true"},
        {"count(//multiAxis/axislist/axis)", "2"},
        {"string(//multiAxis/axislist/axis[1]/end2)", "5,3"},
        {"count(//multiDistance/distancelist/distance)", "2"},
        {"string(//ratio/end2)", "60,10"},
        {"string(//split/split)", "3"},
        {"string(//pt2line/thard)", "150,40"},
        {"string(//lineMap/graph)", "100,140,180,180"},
        {"string(//lineMap/stress)", "0.5"},
        {"string(//vertical/start2)", "50,30"},
        {"string(//parallelDistance/end1)", "100,0"},
        {"string(//distance/split)", "2"},
    };
    for (const auto& c : cases) {
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, path});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }
}

TEST(AntLineFiles, PresentationStateItemsOfEachKindAsDcmdumpShowsThem) {
    Registered registered;
    auto image = loaded(kSections);
    Annotation& set = setOf(*image);
    // The graphic items each kind adds: its segments, or its points.
    const std::map<std::string, int> items = {{"line", 1},
                                              {"balloon", 1},
                                              {"distance", 1},
                                              {"angle_horz", 1},
                                              {"multiAxis", 4},
                                              {"multiDistance", 2},
                                              {"ratio", 2},
                                              {"axis", 2},
                                              {"split", 3},
                                              {"pt2line", 2},
                                              {"lineMap", 1},
                                              {"parallel", 2},
                                              {"parallelDistance", 2},
                                              {"parallelRatio", 2},
                                              {"vertical", 2}};
    for (int i = 0; i < set.getCount(); ++i) {
        const AntObject& ant = *set.getAt(i);
        const auto expected = items.find(ant.getTypeName());
        if (expected == items.end()) {
            continue;
        }
        SFDicomFile file(dicomfix::dictionary());
        file.setTransferSyntax(1, 0);
        ant.writeGraphic(file);
        const std::string path = std::filesystem::temp_directory_path() / "ky-annot-lines.dcm";
        ASSERT_TRUE(file.save(path, false));
        const std::string dump = dcmdump::run(path, {});
        int count = 0;
        for (std::size_t at = dump.find("(0070,0023)"); at != std::string::npos;
             at = dump.find("(0070,0023)", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, expected->second) << ant.getTypeName() << "\n" << dump;
    }
}

} // namespace AntLineFilesTest

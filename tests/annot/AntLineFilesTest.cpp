// The stored forms of the line and point kinds: one section of each through an image record's
// save, load and a second save with the same text; the text read by Python's configparser, the
// XML export queried by xmllint and the presentation-state items shown by dcmdump.
#include <gtest/gtest.h>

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

/// One section per line and point kind, as files hold them (older spellings included); the
/// image record numbers them "ANT:1" onwards.
const std::vector<std::string> kSections = {
    "TYPE=line\nSTART=1,2\nEND=30,40\n",
    "TYPE=arrow\nSTART=10,10\nEND=80,40\nARROW=2\n",
    "TYPE=arrow\nSTART=10,10\nEND=80,40\nHASNO=true\nNO=7\n",
    "TYPE=balloon\nSTART=5,5\nEND=50,50\nTRANS=true\nCAPTION=note\n",
    "TYPE=distance\nSTART=0,0\nEND=90,0\nSPLIT=2\n",
    "TYPE=angle_horz\nSTART=0,0\nEND=40,30\n",
    "TYPE=multiAxis\n1:1:START=0,0\n1:1:END=10,0\n1:2:START=5,-2\n1:2:END=5,3\n"
    "2:MINUS=true\n2:1:START=0,0\n2:1:END=0,4\n2:2:START=0,0\n2:2:END=2,0\n",
    "TYPE=multiDistance\nSTART=0,0\nEND=25,0\n1:MINUS=true\n1:START=0,0\n1:END=0,6\n",
    "TYPE=ratio\nSTART1=0,0\nEND1=30,0\nSTART2=0,10\nEND2=60,10\n",
    "TYPE=axis\nSTART1=0,0\nEND1=100,0\nSTART2=50,-50\nEND2=50,50\n",
    "TYPE=split\nSTART=0,0\nEND=120,40\nSPLIT=3\n",
    "TYPE=pt2line\nFIRST=0,0\nSECOND=100,0\nTHARD=150,40\n",
    "TYPE=lineMap\nSTART=10,10\nEND=90,10\nSTRESS=0.5\nGRAPH=100,140,180,180\n",
    "TYPE=parallel\nSTART1=0,0\nEND1=100,0\nSTART2=0,50\nEND2=40,50\n",
    "TYPE=parallelDistance\nSTART1=0,0\nEND1=100,0\nSTART2=0,50\nEND2=40,50\n",
    "TYPE=parallelRatio\nSTART1=0,0\nEND1=100,0\nSTART2=0,50\nEND2=40,50\n",
    "TYPE=vertical\nSTART1=0,0\nEND1=100,0\nSTART2=50,30\nEND2=50,80\n",
    "TYPE=point\nPOINT=20,20\n",
    "TYPE=2Dpos\nPOINT=30,30\n",
    "TYPE=3Dpos\nPOINT=40,40\n",
    "TYPE=number\nPOINT=50,50\nNO=3\n",
    "TYPE=pointArrow\nPOINT=60,60\nWAY=3\n",
    "TYPE=arrowHead\nSTART=10,10\nEND=60,10\n",
    "TYPE=arrow\nSTART=20,20\nEND=70,20\nHASNO=true\nNO=3\n",
};

/// The sections as one ".at5" text.
std::string sectionsText(const std::vector<std::string>& sections) {
    // COUNT and the section numbers have to agree, and the numbering starts at 1. The entries end
    // in a newline, so the next header starts on its own line.
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(sections.size()) + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i];
    return text;
}

/// One section per region, circle and shutter kind; the sphere loads but is never saved.
const std::vector<std::string> kRegionSections = {
    "TYPE=polygon\nCLOSE=true\nPT:1=10,10\nPT:2=60,10\nPT:3=60,50\nPT:4=10,50\n",
    "TYPE=polygon_close\nCLOSE=false\nPT:1=10,10\nPT:2=60,10\nPT:3=30,40\n",
    "TYPE=joint\nCLOSE=false\nPT:1=0,0\nPT:2=30,40\nPT:3=60,0\n",
    "TYPE=polygonMeasure\nCLOSE=true\nPT:1=20,20\nPT:2=80,20\nPT:3=50,70\n",
    "TYPE=polygon_shutter\nCLOSE=true\nPT:1=10,10\nPT:2=90,10\nPT:3=50,40\nPT:4=90,90\nPT:5=10,90\n",
    "TYPE=freeline\nPT:1=0,0\nPT:2=10,5\nPT:3=20,12\nPT:4=30,10\n",
    "TYPE=fill\nPT:1=10,10\nPT:2=40,10\nPT:3=40,40\nPT:4=10,40\n",
    "TYPE=freelineMeasure\nPT:1=10,10\nPT:2=50,12\nPT:3=48,50\nPT:4=12,47\n",
    "TYPE=freeDistance\nPT:1=0,0\nPT:2=30,40\nPT:3=60,40\n",
    "TYPE=perimeterMeasure\nPT:1=0,0\nPT:2=80,0\nPT:3=80,80\nPT:4=0,80\n",
    "TYPE=rect\nRECT=10,10,60,40\n",
    "TYPE=rectMeasure\nRECT=5,6,45,36\n",
    "TYPE=rect_shutter\nRECT=20,20,80,70\n",
    "TYPE=ellipse\nSTART1=100,100\nEND1=140,100\nSTART2=120,80\nEND2=120,120\n",
    "TYPE=circle\nRECT=10,10,50,50\nFILL=true\n",
    "TYPE=circleMeasure\nRECT=20,20,60,60\n",
    "TYPE=circle2p\nCENTER=50,50\nOUTER=70,50\n",
    "TYPE=circle_shutter\nCENTER=10,20\nOUTER=30,20\n",
    "TYPE=circle3p\nP0=0,0\nP1=10,0\nP2=0,10\n",
    "TYPE=precisecircleMeasure\nRECT=90,90,110,110\nVALTYPE=0\nVALUE=10\n",
    "TYPE=voi_sphere\nRECT=0,0,20,20\nSIZE=20\n",
};

// Keeps the factory of annotation sets installed for the length of one test and removes it
// afterwards, also when an ASSERT returns early. Tests declare it first, so it is destroyed after
// their image records.
struct Registered {
    Registered() { installAnnotationSets(); }
    ~Registered() { AnnotationSetFactory::install(nullptr); }
};

// Saves into a fresh ini object and returns its text, so that two saves can be compared as
// strings.
std::string saved(ImageInfo& image) {
    IniFileManager out;
    image.saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

// The ini object ends with this function, so what the tests see afterwards is held by the image
// record alone.
std::unique_ptr<ImageInfo> loaded(const std::string& text) {
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    auto image = annottest::imageAt(1.0);
    image->loadAnnotations(in);
    return image;
}

// Needs a record that already has an annotation set, since the result of the cast is dereferenced
// at once; call it after a load that made one.
Annotation& setOf(ImageInfo& image) {
    return *dynamic_cast<Annotation*>(image.getAnnotation(false));
}

/// configparser's reading of a saved text: the count, every section's type and one more key.
std::string readByConfigParser(const std::string& text, const std::string& section, const std::string& key) {
    // The parser is set to take the text literally. Only '=' separates key and value, because keys
    // such as 2:2:END contain colons; optionxform = str keeps the case of the keys, which would
    // otherwise be lowered; interpolation is off, so a percent sign is plain text; strict makes a
    // repeated section or key an error. The output is one line: the count, the types in order and
    // the value asked for.
    const auto parsed =
        kytest::runPython("import configparser, sys\n"
                          "p = configparser.ConfigParser(interpolation=None, delimiters=('=',), "
                          "strict=True)\n"
                          "p.optionxform = str\n"
                          "p.read_string(sys.stdin.read())\n"
                          "n = int(p['ANNOTATION']['COUNT'])\n"
                          "print(n, ' '.join(p['ANT:%d' % i]['TYPE'] for i in range(1, n + 1)), "
                          "p['" +
                              section + "']['" + key + "'])\n",
                          text);
    // An exception in the script, such as a missing section or key, shows up on the error stream
    // and fails the test here.
    EXPECT_EQ(parsed.err, "");
    return parsed.out;
}

/// The XML export of every object of the set, each in an element of its type name, as a file.
/// A folder of this test process: the suites of this file run side by side under ctest.
const kytest::TempDir& processFolder() {
    // Created on the first call and shared by the later ones, so within one process two files of
    // the same name overwrite each other.
    static const kytest::TempDir folder;
    return folder;
}

std::string xmlFileOf(ImageInfo& image, const std::string& name) {
    MemZubStream stream;
    {
        // This inner block makes the root group end before the stream is read below, since xmllint
        // needs a document whose elements are closed. The group inside the loop ends with each
        // pass and so wraps one object.
        XMLGroup root(&stream, "annotations");
        Annotation& set = setOf(image);
        for (int i = 0; i < set.getCount(); ++i) {
            XMLGroup one(&stream, set.getAt(i)->getTypeName());
            set.getAt(i)->writeXml(stream);
        }
    }
    const std::string path = processFolder().file(name);
    // The text is taken with its length, the write position, and does not rely on a closing zero.
    kytest::writeFile(
        path, std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition()));
    return path;
}

struct XPathCase {
    const char* xpath;
    const char* value;
};

void expectXPaths(const std::string& path, const std::vector<XPathCase>& cases) {
    for (const XPathCase& c : cases) {
        // xmllint ends its answer with a newline. For string() a missing element gives an empty
        // text and not an error, so it shows up as a mismatch with the expected value.
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, path});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }
}

/// dcmdump's listing of the presentation-state items one object writes.
std::string dumpedGraphic(const AntObject& ant, const std::vector<std::string>& options) {
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    ant.writeGraphic(file);
    // Each call writes over the same file. That works because the dump is returned as text before
    // the next object is written.
    const std::string path = processFolder().file("ky-annot-kinds.dcm");
    EXPECT_TRUE(file.save(path, false));
    return dcmdump::run(path, options);
}

int countOf(const std::string& text, const std::string& what) {
    int count = 0;
    // The search goes on one character after each find, so overlapping finds would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(AntLineFiles, EveryKindRoundTripsThroughTheImageRecord) {
    Registered registered;
    auto first = loaded(sectionsText(kSections));
    ASSERT_NE(first->getAnnotation(false), nullptr);
    ASSERT_EQ(setOf(*first).getCount(), 24);
    // The first save may differ from the loaded text, because loading normalises older forms. What
    // has to hold is that loading the saved text and saving it again changes nothing.
    const std::string once = saved(*first);
    const std::string twice = saved(*loaded(once));
    EXPECT_EQ(once, twice);

    IniFileManager check;
    check.parseText(once.data(), static_cast<int>(once.size()));
    // The normalisations: older density names, the legacy unnumbered segment, renumbered arrows.
    EXPECT_EQ(check.getString("ANT:19", "TYPE", ""), "density");
    EXPECT_EQ(check.getString("ANT:20", "TYPE", ""), "density");
    // The loaded section held an unnumbered segment and one numbered 1. The unnumbered one becomes
    // 1 and the old 1, the one with MINUS, moves to 2, so the bare START is gone.
    EXPECT_EQ(check.getString("ANT:8", "START", "none"), "none");
    EXPECT_EQ(check.getString("ANT:8", "1:END", ""), "25,0");
    EXPECT_EQ(check.getString("ANT:8", "2:MINUS", ""), "true");
    // Loaded with NO=7 and renumbered to 1 as the first numbered object. The number in section 21
    // and the point arrow in section 22 then take 2 and 3, which leaves 4 for the arrow in section
    // 24.
    EXPECT_EQ(check.getString("ANT:3", "NO", ""), "1");
    // The set numbers every numbered kind in one run: the number and the point arrow come between.
    EXPECT_EQ(check.getString("ANT:24", "NO", ""), "4");
    EXPECT_EQ(check.getString("ANT:11", "SPLIT", ""), "3");
    EXPECT_EQ(check.getString("ANT:13", "STRESS", ""), "0.5");
    EXPECT_EQ(check.getString("ANT:12", "THARD", ""), "150,40");

    // configparser reads every section with its keys.
    EXPECT_EQ(readByConfigParser(once, "ANT:7", "2:2:END"),
              "24 line arrow arrow balloon distance angle_horz multiAxis multiDistance ratio axis "
              "split pt2line lineMap parallel parallelDistance parallelRatio vertical point density "
              "density number pointArrow arrowHead arrow 2,0\n");
}

TEST(AntLineFiles, XmlElementsOfEachKindAsXmllintFindsThem) {
    Registered registered;
    auto image = loaded(sectionsText(kSections));
    // The two distances are the unnumbered segment and the one numbered 1 in the loaded section.
    // Element names are matched as written, thard included.
    expectXPaths(xmlFileOf(*image, "ky-annot-lines.xml"),
                 {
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
                 });
}

TEST(AntLineFiles, PresentationStateItemsOfEachKindAsDcmdumpShowsThem) {
    Registered registered;
    auto image = loaded(sectionsText(kSections));
    // In the table below, the two axes of multiAxis have two segments each and give 4 items.
    // SPLIT=3 makes the split kind write 3 items, while distance with SPLIT=2 still writes one.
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
        // Kinds that are not in the table, such as the arrows and points, are passed over.
        if (expected == items.end()) {
            continue;
        }
        const std::string dump = dumpedGraphic(ant, {});
        // (0070,0023) is the DICOM Graphic Type, which stands once in each graphic item, so
        // counting the tag counts the items.
        EXPECT_EQ(countOf(dump, "(0070,0023)"), expected->second) << ant.getTypeName() << "\n" << dump;
    }
}

TEST(AntRegionFiles, EveryKindRoundTripsThroughTheImageRecord) {
    Registered registered;
    auto first = loaded(sectionsText(kRegionSections));
    ASSERT_NE(first->getAnnotation(false), nullptr);
    ASSERT_EQ(setOf(*first).getCount(), 21);
    const std::string once = saved(*first);
    EXPECT_EQ(saved(*loaded(once)), once);

    IniFileManager check;
    check.parseText(once.data(), static_cast<int>(once.size()));
    // CLOSE decides the polyline's shape, and its saved name is the factory's reverse.
    EXPECT_EQ(check.getString("ANT:1", "CLOSE", ""), "true");
    EXPECT_EQ(check.getString("ANT:5", "PT:5", ""), "10,90");
    EXPECT_EQ(check.getString("ANT:10", "PT:4", ""), "0,80");
    EXPECT_EQ(check.getString("ANT:15", "FILL", ""), "true");
    EXPECT_EQ(check.getString("ANT:20", "VALUE", ""), "10");
    // The sphere comes last in the list, so leaving it out of the save shifts no other number. The
    // count read back below is 20 for 21 loaded objects.
    EXPECT_EQ(check.getString("ANT:21", "TYPE", "none"), "none");
    EXPECT_EQ(readByConfigParser(once, "ANT:19", "P2"),
              "20 polygon polygon_close joint polygonMeasure polygon_shutter freeline fill freelineMeasure "
              "freeDistance perimeterMeasure rect rectMeasure rect_shutter ellipse circle circleMeasure "
              "circle2p circle_shutter circle3p precisecircleMeasure 0,10\n");
}

TEST(AntRegionFiles, XmlElementsOfEachKindAsXmllintFindsThem) {
    Registered registered;
    auto image = loaded(sectionsText(kRegionSections));
    // The shutter's five points are listed as loaded and its closing is a flag of its own, whereas
    // its presentation-state item repeats the first point and has six.
    expectXPaths(xmlFileOf(*image, "ky-annot-regions.xml"),
                 {
                     {"count(//polygon_shutter/pointlist/point)", "5"},
                     {"string(//polygon_shutter/pointlist/close)", "true"},
                     {"string(//rect_shutter/rect)", "20,20,80,70"},
                     {"string(//ellipse/end2)", "120,120"},
                     {"string(//circle3p/p1)", "10,0"},
                     {"count(//perimeterMeasure/pointlist/point)", "4"},
                     {"string(//circle/fill)", "true"},
                 });
}

TEST(AntRegionFiles, EllipseCircleAndClosedPolylineItemsAsDcmdumpShowsThem) {
    Registered registered;
    auto image = loaded(sectionsText(kRegionSections));
    // In the table below, a closed outline has one point more than it has corners: 5 for the
    // polygon and the rectangle with four, 6 for the shutter with five. polygon_close was loaded
    // with CLOSE=false and keeps its 3 points. DICOM describes an ellipse by the four ends of its
    // axes and a circle by its centre and one point on it.
    Annotation& set = setOf(*image);
    // Graphic type and point count of each kind's items; a closed outline repeats its first point.
    const std::map<std::string, std::vector<std::string>> items = {
        {"polygon", {"[POLYLINE", "US 5"}},
        {"polygon_close", {"[POLYLINE", "US 3"}},
        {"polygon_shutter", {"[POLYLINE", "US 6"}},
        {"fill", {"[POLYLINE", "US 5"}},
        {"rect", {"[POLYLINE", "US 5"}},
        {"circle", {"[ELLIPSE", "US 4"}},
        {"precisecircleMeasure", {"[ELLIPSE", "US 4"}},
        {"circle2p", {"[CIRCLE", "US 2"}},
        {"circle_shutter", {"[CIRCLE", "US 2"}},
        {"circle3p", {"[CIRCLE", "US 2"}},
    };
    for (int i = 0; i < set.getCount(); ++i) {
        const AntObject& ant = *set.getAt(i);
        const auto expected = items.find(ant.getTypeName());
        if (expected == items.end())
            continue;
        // +P limits the dump to the graphic type and the number of points, so a match cannot come
        // from some other element.
        const std::string dump = dumpedGraphic(ant, {"+P", "0070,0023", "+P", "0070,0021"});
        // The type is sought without its closing bracket, so padding behind the value does not
        // matter.
        for (const std::string& shown : expected->second)
            EXPECT_NE(dump.find(shown), std::string::npos) << ant.getTypeName() << " " << shown << "\n"
                                                           << dump;
    }
}

} // namespace AntLineFilesTest

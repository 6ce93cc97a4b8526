// The stored forms of the spine chains: sections through an image record's save, load and a
// second save with the same text; the text read by configparser, the XML export queried by
// xmllint (its numbered element names are kept as the file format has them) and the
// presentation-state items shown by dcmdump.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/TestAnt.h"
#include "annotclin/LabelKinds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "dicom/SFDicomFile.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace SpineFilesTest {

struct Registered {
    Registered() {
        util::loadMessageTable("en");
        installAnnotationSets();
        registerLabelAnnotations();
    }
    ~Registered() { AnnotationSetFactory::install(nullptr); }
};

const char* const kSections = R"([ANNOTATION]
COUNT=3
[ANT:1]
TYPE=spine
COLOR=255,255,0
DIRECTION=Top
START_LABEL=21
ARROW=2
PTS:1=300,200
PTE:1=360,200
PTPOS:1=-12.5,40.25,1003
LABEL:1=L3
PTS:2=300,260
PTE:2=360,260
LABEL:2=L2
[ANT:2]
TYPE=spine
DIRECTION=Bottom
[ANT:3]
TYPE=spine2
DIRECTION=Bottom
START_LABEL=3
ARROW=0
DIAMETER=25
ARROWLENGTH=60
LABEL:1=C4
RECT:1=100,100,140,140
PTPOS:1=1,2,3
LABEL:2=C5
RECT:2=100,180,140,220
)";

std::unique_ptr<ImageInfo> loaded(const std::string& text) {
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 1000, 1000);
    image->loadAnnotations(in);
    return image;
}

std::string saved(ImageInfo& image) {
    IniFileManager out;
    image.saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

Annotation& setOf(ImageInfo& image) {
    return *dynamic_cast<Annotation*>(image.getAnnotation(false));
}

TEST(SpineFiles, SectionsRoundTripAndConfigparserReadsThem) {
    Registered registered;
    auto first = loaded(kSections);
    ASSERT_EQ(setOf(*first).getCount(), 3);
    const std::string once = saved(*first);
    EXPECT_EQ(once, saved(*loaded(once)));

    const auto parsed = kytest::runPython(R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(sys.stdin.read())
s = p['ANT:1']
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
    Registered registered;
    auto image = loaded(kSections);
    const AntObject& spine = *setOf(*image).getAt(0);
    MemZubStream stream;
    {
        XMLGroup root(&stream, "annotations");
        spine.writeXml(stream);
    }
    kytest::TempDir folder;
    const std::string path = folder.file("spine.xml");
    kytest::writeFile(
        path, std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition()));
    const struct {
        const char* xpath;
        const char* value;
    } cases[] = {
        {"string(//spine/*[name()='pts:1'])", "300,200"},
        {"string(//spine/*[name()='pte:2'])", "360,260"},
        {"string(//spine/*[name()='ptpos:1'])",
         "-12.5000000000000000,40.2500000000000000,1003.0000000000000000"},
        {"string(//spine/*[name()='label:2'])", "L2"},
        {"count(//spine/*)", "8"},
        {"count(//direction)", "0"},
    };
    for (const auto& c : cases) {
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, path});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }

    // Each arrow exports its shaft, its head and its label.
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    spine.writeGraphic(file);
    const std::string dcm = folder.file("spine.dcm");
    ASSERT_TRUE(file.save(dcm, false));
    const std::string dump = dcmdump::run(dcm, {});
    int polylines = 0;
    for (std::size_t at = dump.find("[POLYLINE"); at != std::string::npos;
         at = dump.find("[POLYLINE", at + 1)) {
        ++polylines;
    }
    EXPECT_EQ(polylines, 4) << dump;
    EXPECT_NE(dump.find("[L3]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[L2]"), std::string::npos) << dump;

    // The circles' own elements and ellipses; their arrows and positions stay out.
    const AntObject& circles = *setOf(*image).getAt(2);
    MemZubStream circleStream;
    {
        XMLGroup root(&circleStream, "annotations");
        circles.writeXml(circleStream);
    }
    const std::string circlePath = folder.file("spine2.xml");
    kytest::writeFile(circlePath, std::string(reinterpret_cast<const char*>(circleStream.getData()),
                                              circleStream.getWritePosition()));
    const struct {
        const char* xpath;
        const char* value;
    } circleCases[] = {
        {"count(//spine2/rect)", "2"},
        {"string(//spine2/rect[2])", "100,180,140,220"},
        {"string(//spine2/caption[1])", "C4"},
        {"count(//spine2/start)", "0"},
        {"count(//spine2/*[starts-with(name(), 'ptpos')])", "0"},
    };
    for (const auto& c : circleCases) {
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, circlePath});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }
    SFDicomFile ellipses(dicomfix::dictionary());
    ellipses.setTransferSyntax(1, 0);
    circles.writeGraphic(ellipses);
    const std::string ellipsePath = folder.file("spine2.dcm");
    ASSERT_TRUE(ellipses.save(ellipsePath, false));
    const std::string ellipseDump = dcmdump::run(ellipsePath, {});
    int found = 0;
    for (std::size_t at = ellipseDump.find("[ELLIPSE"); at != std::string::npos;
         at = ellipseDump.find("[ELLIPSE", at + 1)) {
        ++found;
    }
    EXPECT_EQ(found, 2) << ellipseDump;
}

} // namespace SpineFilesTest

// The stored forms of every echo kind together: an ".at5" text of the eight kinds round-trips
// through the image records' store unchanged, Python's configparser reads it, and dcmdump shows
// the traces' presentation-state polylines (the Doppler trace closed).
#include <gtest/gtest.h>

#include <string>

#include "EchoImages.h"
#include "annot/Annotation.h"
#include "annotclin/AntE_A.h"
#include "annotclin/AntEchoFreeline.h"
#include "annotclin/AntEchoLine.h"
#include "annotclin/AntFreeQLV.h"
#include "core/settings/IniFileManager.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace EchoKindFilesTest {

/// The points of a section, "PT:1" to "PT:n".
std::string pointKeys(std::initializer_list<const char*> points) {
    // Keys are numbered from 1 in list order, so the fourth point is always "PT:4".
    std::string text;
    int n = 0;
    for (const char* p : points)
        text += "PT:" + std::to_string(++n) + "=" + p + "\n";
    return text;
}

// The first and last points differ, so the trace is open as stored; the dcmdump test relies on
// this to see the Doppler polyline being closed.
const std::string kTrace = pointKeys({"330,400", "360,330", "390,300", "430,340", "470,400"});
const std::string kOutline =
    pointKeys({"100,300", "85,255", "98,205", "135,175", "170,198", "183,248", "172,295", "160,305"});

// Sections 6 and 7 hold the same outline and differ only in TYPE, so what tells them apart in the
// tests is the phase and not the shape.
const std::string kSections = "[ANNOTATION]\nCOUNT=8\n"
                              "[ANT:1]\nTYPE=echo_distance\nSTART=50,60\nEND=110,140\nSPLIT=1\n"
                              "[ANT:2]\nTYPE=time\nSTART=340,300\nEND=460,300\n"
                              "[ANT:3]\nTYPE=speed\nSTART=400,270\nEND=400,330\n"
                              "[ANT:4]\nTYPE=accel\nSTART=350,280\nEND=430,340\n"
                              "[ANT:5]\nTYPE=doppler\n" +
                              kTrace + "[ANT:6]\nTYPE=qlv_ed\n" + kOutline + "[ANT:7]\nTYPE=qlv_es\n" +
                              kOutline + "[ANT:8]\nTYPE=e_a\n" +
                              pointKeys({"400,400", "410,340", "440,400", "460,370", "480,400"});

void registerEchoKinds() {
    registerEchoLineAnnotations();
    registerEchoTraceAnnotations();
    registerVentricleAnnotations();
    registerEchoEAAnnotations();
}

/// The ".at5" text an echo record of a fresh series saves after loading a text.
std::string roundTrip(const std::string& text) {
    // Each call builds its own series, so no outline from an earlier round can cause a volume
    // section to be left out of this one.
    EchoImages::EchoSeries echo;
    ImageInfo* image = echo.add(1);
    // An empty result stands for a file that could not be made, which the caller reports as an
    // xml2dcm failure.
    if (!image)
        return {};
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    image->loadAnnotations(in);
    IniFileManager out;
    image->saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

TEST(EchoKindFiles, EveryKindRoundTripsThroughTheStoreAndConfigparserReadsIt) {
    registerEchoKinds();
    const std::string once = roundTrip(kSections);
    ASSERT_FALSE(once.empty()) << "xml2dcm failed";
    // The comparison is between the first and second saves and not with kSections, so the store
    // may add keys or reorder them once, but its own output must then come back unchanged.
    EXPECT_EQ(roundTrip(once), once);
    // Only "=" may separate key and value, since configparser also splits at ":" by default and
    // would break keys such as "PT:1". Strict mode rejects duplicate sections and keys, and
    // optionxform = str keeps the case of the keys, without which the PT: count would be 0.
    const auto parsed = kytest::runPython(R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(sys.stdin.read())
n = int(p['ANNOTATION']['COUNT'])
print(' '.join('%s:%d' % (p['ANT:%d' % i]['TYPE'], sum(1 for k in p['ANT:%d' % i] if k.startswith('PT:')))
               for i in range(1, n + 1)))
print(p['ANT:6']['PT:4'], p['ANT:8']['PT:5'], p['ANT:1']['SPLIT'])
)",
                                          once);
    // The first line gives type and point count per section, with 0 for the four line kinds. The
    // second picks single values to show that order and content survive: the fourth outline point,
    // the last e_a point and the SPLIT of section 1.
    EXPECT_EQ(parsed.out, "echo_distance:0 time:0 speed:0 accel:0 doppler:5 qlv_ed:8 qlv_es:8 e_a:5\n"
                          "135,175 480,400 1\n")
        << parsed.err << once;
}

TEST(EchoKindFiles, AVolumeSectionOfAPhaseTheSeriesHoldsIsLeftOut) {
    registerEchoKinds();
    EchoImages::EchoSeries echo;
    ImageInfo* first = echo.add(1);
    // Both records belong to one series, which is where the outline of a phase is held.
    ImageInfo* second = echo.add(2);
    ASSERT_TRUE(first && second);
    IniFileManager in;
    in.parseText(kSections.data(), static_cast<int>(kSections.size()));
    first->loadAnnotations(in);
    auto* set = dynamic_cast<Annotation*>(first->getAnnotation(false));
    ASSERT_NE(set, nullptr);
    // Index 5 is the sixth section, qlv_ed. Only this outline is handed to the series; the qlv_es
    // one of the first image is not, so that phase is still free for the second image.
    imagerec::updateSeriesQlv(*first, set->getAt(5));
    second->loadAnnotations(in);
    auto* other = dynamic_cast<Annotation*>(second->getAnnotation(false));
    ASSERT_NE(other, nullptr);
    std::string types;
    for (int i = 0; i < other->getCount(); ++i)
        types += other->getAt(i)->getTypeName() + " ";
    // Seven of the eight sections load, in their stored order: qlv_ed is dropped alone, and the
    // sections after it are still read.
    EXPECT_EQ(types, "echo_distance time speed accel doppler qlv_es e_a ");
}

TEST(EchoKindFiles, DcmdumpShowsTheTracesAsPolylinesTheDopplerOneClosed) {
    registerEchoKinds();
    IniFileManager in;
    in.parseText(kSections.data(), static_cast<int>(kSections.size()));
    const kytest::TempDir dir;
    // The Doppler trace has five stored points but six written ones, as its first point 330,400 is
    // repeated at the end. The outline and the e_a line are written as stored, with 8 and 5
    // points.
    const struct {
        const char* section;
        const char* points;
        const char* count;
    } cases[] = {
        {"ANT:5", "330\\400\\360\\330\\390\\300\\430\\340\\470\\400\\330\\400", "6"},
        {"ANT:6", "100\\300\\85\\255\\98\\205\\135\\175\\170\\198\\183\\248\\172\\295\\160\\305", "8"},
        {"ANT:8", "400\\400\\410\\340\\440\\400\\460\\370\\480\\400", "5"},
    };
    for (const auto& c : cases) {
        // A new set for each case holds just the one object, loaded without any image record or
        // series.
        Annotation set;
        AntObject* object = set.loadAntObject(in, c.section, "");
        ASSERT_NE(object, nullptr) << c.section;
        SFDicomFile file(dicomfix::dictionary());
        file.setTransferSyntax(1, 0);
        object->writeGraphic(file);
        // Character 4 of the section name is the digit after "ANT:", which gives each case its own
        // file, such as trace5.dcm.
        const std::string path = dir.file(std::string("trace") + c.section[4] + ".dcm");
        ASSERT_TRUE(file.save(path, false));
        // The three tags asked for are the graphic type, the number of points and the point data,
        // and each is looked for separately in the dump.
        const std::string dump =
            dcmdump::run(path, {"+P", "0070,0023", "+P", "0070,0021", "+P", "0070,0022"});
        EXPECT_NE(dump.find("[POLYLINE]"), std::string::npos) << dump;
        EXPECT_NE(dump.find(c.points), std::string::npos) << c.section << '\n' << dump;
        EXPECT_NE(dump.find(std::string("US ") + c.count), std::string::npos) << c.section << '\n' << dump;
    }
}

} // namespace EchoKindFilesTest

// The left-ventricle outline on real ultrasound records: the area-length volume against a
// numpy brute force, the stroke volume and ejection fraction of each phase, outlines too short
// to thin, point and label drags, the clone, and the pairing of the two phases across the
// images of one series (by the series link, by the server fetch and by the label).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "EchoImages.h"
#include "annot/Annotation.h"
#include "annot/HandleCode.h"
#include "annotclin/AntFreeQLV.h"
#include "core/settings/IniFileManager.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "measure/MeasureROI.h"
#include "measure/TestFormatter.h"
#include "records/study/ImageInfo.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntFreeQLVTest {

using EchoImages::EchoSeries;

/// A ventricle-like outline in the 2-D region: from one end of the base round the apex to the
/// other, points about 20 apart (a thinning keeps them as they are).
const std::vector<gfx::Point> kOutline = {{100, 300}, {90, 280},  {85, 255},  {88, 230},  {98, 205},
                                          {115, 185}, {135, 175}, {155, 180}, {170, 198}, {180, 222},
                                          {183, 248}, {180, 272}, {172, 295}, {160, 305}};

std::unique_ptr<AntFreeQLV> outlineOf(const char* phase, std::vector<gfx::Point> points = kOutline) {
    auto outline = std::make_unique<AntFreeQLV>(phase);
    outline->setPoints(std::move(points));
    return outline;
}

MeasureROI* resultOf(AntFreeQLV& outline, ImageInfo* image) {
    return dynamic_cast<MeasureROI*>(outline.getMeasureResult(image, 0));
}

/// The points a section holds as "PT:%d" keys.
void storePoints(IniFile& ini, const std::string& section, const std::vector<gfx::Point>& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
        ini.setPoint(section, "PT:" + std::to_string(i + 1), points[i]);
}

TEST(AntFreeQLVValues, AreaAxisAndVolumeAgreeWithNumpyInTheRegionsCentimetres) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr) << "xml2dcm failed";
    auto outline = outlineOf("qlv_ed");
    MeasureROI* result = resultOf(*outline, image);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isValid());
    EXPECT_TRUE(result->isCalibrated());
    // The brute force: pixel centres inside the closed outline (even-odd), the apex the first
    // point farthest from the truncated middle of the base, lengths in the region's cm.
    const auto expected = kytest::runPython(R"(import numpy as np, math
t = [(100, 300), (90, 280), (85, 255), (88, 230), (98, 205), (115, 185), (135, 175), (155, 180),
     (170, 198), (180, 222), (183, 248), (180, 272), (172, 295), (160, 305)]
sx, sy = 0.02, 0.03
ys, xs = np.mgrid[0:480, 0:640] + 0.0
inside = np.zeros(xs.shape, bool)
for i in range(len(t)):
    (ax, ay), (bx, by) = t[i], t[i - 1]
    inside ^= ((ay > ys) != (by > ys)) & (xs < (bx - ax) * (ys - ay) / (by - ay + 1e-300) + ax)
area = inside.sum() * sx * sy
m = (int((t[0][0] + t[-1][0]) * 0.5), int((t[0][1] + t[-1][1]) * 0.5))
apex = max(t, key=lambda p: math.hypot(p[0] - m[0], p[1] - m[1]))
L = math.hypot((apex[0] - m[0]) * sx, (apex[1] - m[1]) * sy)
print(area, L, 0.85 * area * area / L)
)");
    ASSERT_EQ(expected.err, "");
    std::istringstream theirs(expected.out);
    double area = 0, axis = 0, volume = 0;
    theirs >> area >> axis >> volume;
    // The walk's pixel rule may differ from the centre test on the edge pixels only.
    EXPECT_NEAR(result->getArea(), area, 0.03 * area);
    EXPECT_NEAR(result->getLongAxis(), axis, 1e-9);
    EXPECT_NEAR(result->getVolume(), volume, 0.06 * volume);
    EXPECT_DOUBLE_EQ(result->getVolume(),
                     0.85 * result->getArea() * result->getArea() / result->getLongAxis());
    EXPECT_EQ(outline->getAxis().secondEnd(), (gfx::Point{130, 302}));

    // In the M-mode strip the outline counts pixels.
    std::vector<gfx::Point> mmode = kOutline;
    for (gfx::Point& p : mmode)
        p = {p.x + 300, p.y - 160};
    auto strip = outlineOf("qlv_es", mmode);
    ASSERT_NE(resultOf(*strip, image), nullptr);
    EXPECT_FALSE(resultOf(*strip, image)->isCalibrated());
}

TEST(AntFreeQLVValues, EachPhaseShowsStrokeVolumeAndEjectionFractionOnlyWithAPartner) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    MeasureLabelFormatter formatter = measuretest::makeFormatter();
    formatter.displayMode = 1;
    // V = 120 with P = 50 at end-diastole, V = 50 with P = 120 at end-systole: SV 70, EF 58.3 %.
    // The outline's own volume stands for V and the partner's is scaled to match.
    const struct {
        const char* phase;
        double partnerPerVolume; // P / V
        double strokePerVolume;  // SV / V
        bool paired;
    } cases[] = {
        {"qlv_ed", 50.0 / 120, 70.0 / 120, true},
        {"qlv_es", 120.0 / 50, 70.0 / 50, true},
        {"qlv_ed", 0, 0, false},
    };
    for (const auto& c : cases) {
        auto outline = outlineOf(c.phase);
        // Thinned first, so that the draw measures the same points.
        ASSERT_TRUE(outline->resample(true, 0));
        const double volume = outline->getVolume(image);
        ASSERT_GT(volume, 0) << c.phase;
        outline->setPairVolume(volume * c.partnerPerVolume);
        kytest::RecordingDc dc;
        outline->draw(false, &dc, image, &formatter, 0, false, 0, -1);
        const std::string label = outline->getResultText();
        EXPECT_EQ(label.find("SV:") != std::string::npos, c.paired) << label;
        EXPECT_EQ(label.find("EF:58.3 %") != std::string::npos, c.paired) << label;
        if (c.paired) {
            EXPECT_NEAR(resultOf(*outline, image)->getStrokeVolume(), volume * c.strokePerVolume, 1e-9);
            EXPECT_NEAR(resultOf(*outline, image)->getEjectionFraction(), 7000.0 / 120, 1e-9);
        }
    }
}

TEST(AntFreeQLVFiles, AnOutlineTooShortToThinKeepsItsPointsAndDrawsNothing) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    // 30 long in total: one point per 20 gives a single point, too few to keep.
    IniFileManager ini;
    storePoints(ini, "S", {{100, 100}, {110, 100}, {120, 100}, {130, 100}});
    AntFreeQLV outline("qlv_ed");
    ASSERT_TRUE(outline.loadIni(ini, "S"));
    kytest::RecordingDc dc;
    outline.draw(false, &dc, image, nullptr, 0, true, 0, -1);
    EXPECT_TRUE(dc.calls.empty());
    EXPECT_FALSE(outline.isResampled());
    // What is not drawn is not picked: neither on its trace, its corner, nor by a box.
    for (const gfx::Point at : {gfx::Point{115, 100}, gfx::Point{100, 100}, gfx::Point{130, 100}})
        EXPECT_EQ(outline.hitTest(image, at, 0, -1), handle::kNone) << at.x;
    EXPECT_FALSE(outline.isInsideRect(image, {0, 0, 300, 300}));
    IniFileManager out;
    outline.saveIni(out, "S");
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(out.getValue("S", "PT:" + std::to_string(n), ""),
                  ini.getValue("S", "PT:" + std::to_string(n), ""));
    // Nor does creation keep one.
    AntFreeQLV traced("qlv_es");
    traced.beginCreate(image, {100, 100}, 0, 0);
    traced.dragCreate(image, {115, 100}, 0);
    EXPECT_EQ(traced.endCreateStep(image, {130, 100}, 0), 0);
}

TEST(AntFreeQLVFiles, ALoadedOutlineSavesWhatItReadAndItsFirstDrawKeepsASubsetOfItsPoints) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    IniFileManager ini;
    storePoints(ini, "S", kOutline);
    AntFreeQLV loaded("qlv_es");
    ASSERT_TRUE(loaded.loadIni(ini, "S"));
    IniFileManager untouched;
    loaded.saveIni(untouched, "S");
    for (std::size_t n = 1; n <= kOutline.size(); ++n)
        EXPECT_EQ(untouched.getValue("S", "PT:" + std::to_string(n), ""),
                  ini.getValue("S", "PT:" + std::to_string(n), ""));
    // The first draw thins the outline again: its points are picked from the loaded ones, so
    // none moves; some may go.
    kytest::RecordingDc dc;
    loaded.draw(false, &dc, image, nullptr, 0, false, 0, -1);
    ASSERT_TRUE(loaded.isResampled());
    for (const gfx::Point& p : loaded.getPoints())
        EXPECT_NE(std::find(kOutline.begin(), kOutline.end(), p), kOutline.end()) << p.x << ',' << p.y;
    EXPECT_EQ(loaded.getPoints().front(), kOutline.front());
    EXPECT_EQ(loaded.getPoints().back(), kOutline.back());
}

TEST(AntFreeQLVEdits, TheCloneTakesTheLinkAnalysisAndLabelButNotThinningCopyMarkOrResult) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    auto source = outlineOf("qlv_es");
    source->linkToImage("1.2.3", 4);
    source->setPairVolume(77);
    source->setSeriesCopy(true);
    ASSERT_TRUE(source->resample(true, 0));
    source->analyzeVentricle();
    source->setPoint(5, 6, 2.5);
    auto copied = source->clone();
    auto* clone = dynamic_cast<AntFreeQLV*>(copied.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getTypeName(), "qlv_es");
    EXPECT_EQ(clone->getImageUid(), "1.2.3");
    EXPECT_EQ(clone->getFrameNumber(), 4);
    EXPECT_EQ(clone->getPairVolume(), 77);
    EXPECT_TRUE(clone->isGeometryValid());
    EXPECT_EQ(clone->getAxis(), source->getAxis());
    EXPECT_EQ(clone->getBaseLine(), source->getBaseLine());
    EXPECT_EQ(clone->getBounds(), source->getBounds());
    EXPECT_EQ(clone->getCentroid(), source->getCentroid());
    EXPECT_EQ(clone->getResultOffset(), (gfx::Point{5, 6}));
    EXPECT_EQ(clone->getLabelRate(), source->getRate());
    EXPECT_FALSE(clone->isResampled());
    EXPECT_FALSE(clone->isSeriesCopy());
    EXPECT_EQ(clone->getPoints(), source->getPoints());
    // A fresh result: the clone measures on its own.
    EXPECT_NE(resultOf(*clone, image), nullptr);
    EXPECT_EQ(clone->getPartnerName(), "qlv_ed");
}

TEST(AntFreeQLVEdits, OnlyAGrabbedPointOfAThinnedOutlineMovesAndTheLabelAnswersItsHit) {
    EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    // Not thinned yet (as loaded): a drag on point 0 grabs nothing.
    auto outline = outlineOf("qlv_ed");
    ASSERT_TRUE(outline->beginDrag(image, kOutline[0], handle::kBody));
    EXPECT_EQ(outline->getGrabbedIndex(), -1);
    outline->endDrag(image, {60, 60});
    EXPECT_EQ(outline->getPoints(), kOutline);
    // Thinned: the point near the mouse follows it, and the hit test finds the trace, the
    // corners and the label.
    MeasureLabelFormatter formatter = measuretest::makeFormatter();
    formatter.displayMode = 1;
    kytest::RecordingDc dc;
    outline->draw(false, &dc, image, &formatter, 0, true, 0, -1);
    ASSERT_TRUE(outline->isResampled());
    const std::vector<gfx::Point> thinned = outline->getPoints();
    EXPECT_EQ(outline->hitTest(image, {85, 175}, 0, -1), handle::kCornerX1Y1);
    EXPECT_EQ(outline->hitTest(image, thinned[2], 0, -1), handle::kBody);
    const gfx::Rect label = outline->getResultRect();
    ASSERT_FALSE(label.isEmpty());
    EXPECT_EQ(
        outline->hitTest(image, {(label.left + label.right) / 2, (label.top + label.bottom) / 2}, 0, -1),
        handle::kResultText);
    EXPECT_EQ(outline->hitTest(image, {600, 20}, 0, -1), handle::kNone);

    ASSERT_TRUE(outline->beginDrag(image, {thinned[6].x + 2, thinned[6].y}, handle::kBody));
    EXPECT_EQ(outline->getGrabbedIndex(), 6);
    outline->drag(image, {thinned[6].x, thinned[6].y - 20});
    outline->endDrag(image, {thinned[6].x, thinned[6].y - 30});
    std::vector<gfx::Point> expected = thinned;
    expected[6].y -= 30;
    EXPECT_EQ(outline->getPoints(), expected);
    EXPECT_EQ(outline->getGrabbedIndex(), -1);
}

/// Two echo records of one image-server series, an outline of each phase on its own image.
struct TwoPhases {
    TwoPhases() {
        registerVentricleAnnotations();
        diastole = echo.add(1);
        systole = echo.add(2);
        if (!diastole || !systole)
            return;
        ed = append(*diastole, outlineOf("qlv_ed"));
        std::vector<gfx::Point> smaller;
        for (const gfx::Point& p : kOutline)
            smaller.push_back({130 + (p.x - 130) * 3 / 4, 300 + (p.y - 300) * 3 / 4});
        es = append(*systole, outlineOf("qlv_es", smaller));
    }
    static AntFreeQLV* append(ImageInfo& image, std::unique_ptr<AntFreeQLV> outline) {
        auto* set = dynamic_cast<Annotation*>(image.getAnnotation(true));
        return set ? static_cast<AntFreeQLV*>(set->append(std::move(outline))) : nullptr;
    }
    AntFreeQLV* copyOf(const char* phase) const {
        return dynamic_cast<AntFreeQLV*>(echo.series->getPhaseAnnotation(phase));
    }
    EchoSeries echo{kSourceImageServer};
    ImageInfo* diastole = nullptr;
    ImageInfo* systole = nullptr;
    AntFreeQLV* ed = nullptr;
    AntFreeQLV* es = nullptr;
};

TEST(AntFreeQLVSeries, TwoImagesOfOneSeriesPairThroughTheSeriesLink) {
    TwoPhases two;
    ASSERT_TRUE(two.ed && two.es);
    imagerec::updateSeriesQlv(*two.diastole, two.ed);
    imagerec::updateSeriesQlv(*two.systole, two.es);
    AntFreeQLV* edCopy = two.copyOf("qlv_ed");
    AntFreeQLV* esCopy = two.copyOf("qlv_es");
    ASSERT_TRUE(edCopy && esCopy);
    EXPECT_TRUE(edCopy->isSeriesCopy());
    EXPECT_EQ(edCopy->getImageUid(), EchoImages::sopUid(1));
    EXPECT_EQ(esCopy->getImageUid(), EchoImages::sopUid(2));
    EXPECT_EQ(two.ed->getImageUid(), EchoImages::sopUid(1));
    EXPECT_TRUE(two.systole->isQlvPaired());
    const double edVolume = two.ed->getVolume(two.diastole);
    const double esVolume = two.es->getVolume(two.systole);
    ASSERT_GT(edVolume, esVolume);
    EXPECT_DOUBLE_EQ(edCopy->getVolume(two.diastole), edVolume);
    EXPECT_DOUBLE_EQ(esCopy->getVolume(two.systole), esVolume);
    // A copy keeps the result it was made with; without one it measures nothing.
    AntFreeQLV bare("qlv_ed");
    bare.setPoints(kOutline);
    bare.setSeriesCopy(true);
    EXPECT_EQ(bare.getVolume(two.diastole), 0);
    edCopy->clearPairVolume();
    EXPECT_EQ(edCopy->getPairVolume(), 0);
}

TEST(AntFreeQLVSeries, TheServerFetchHandsStoredOutlinesToTheSeries) {
    registerVentricleAnnotations();
    EchoSeries echo(kSourceImageServer);
    IniFileManager first, second;
    const std::string text = "[ANNOTATION]\nCOUNT=1\n[ANT:1]\nTYPE=qlv_ed\n";
    first.parseText(text.data(), static_cast<int>(text.size()));
    storePoints(first, "ANT:1", kOutline);
    const std::string other = "[ANNOTATION]\nCOUNT=2\n[ANT:1]\nTYPE=qlv_es\n[ANT:2]\nTYPE=qlv_ed\n";
    second.parseText(other.data(), static_cast<int>(other.size()));
    storePoints(second, "ANT:1", kOutline);
    storePoints(second, "ANT:2", kOutline);
    ImageInfo* diastole = echo.add(1, &first);
    ASSERT_NE(diastole, nullptr);
    auto* edCopy = dynamic_cast<AntFreeQLV*>(echo.series->getPhaseAnnotation("qlv_ed"));
    ASSERT_NE(edCopy, nullptr);
    EXPECT_EQ(edCopy->getImageUid(), EchoImages::sopUid(1));
    EXPECT_GT(edCopy->getVolume(diastole), 0);
    // The second image's end-diastolic section is left out: the series holds that phase.
    ImageInfo* systole = echo.add(2, &second);
    ASSERT_NE(systole, nullptr);
    auto* set = dynamic_cast<Annotation*>(systole->getAnnotation(false));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getCount(), 1);
    EXPECT_EQ(set->getAt(0)->getTypeName(), "qlv_es");
    ASSERT_NE(echo.series->getPhaseAnnotation("qlv_es"), nullptr);
    EXPECT_TRUE(systole->isQlvPaired());
}

TEST(AntFreeQLVSeries, APointDragMeasuresAgainAndThePartnerShowsTheNewVolumeAtItsNextDraw) {
    TwoPhases two;
    ASSERT_TRUE(two.ed && two.es);
    imagerec::updateSeriesQlv(*two.diastole, two.ed);
    imagerec::updateSeriesQlv(*two.systole, two.es);
    MeasureLabelFormatter formatter = measuretest::makeFormatter();
    formatter.displayMode = 1;
    kytest::RecordingDc dc;
    auto* diastoleSet = dynamic_cast<Annotation*>(two.diastole->getAnnotation(false));
    auto* systoleSet = dynamic_cast<Annotation*>(two.systole->getAnnotation(false));
    diastoleSet->draw(false, &dc, two.diastole, &formatter, false, true, nullptr);
    systoleSet->draw(false, &dc, two.systole, &formatter, false, true, nullptr);
    const double before = two.ed->getVolume(two.diastole);

    // The leftmost point pulled out by 30 pixels: a wider ventricle of the same length.
    const std::vector<gfx::Point> thinned = two.ed->getPoints();
    const auto side =
        static_cast<std::size_t>(std::min_element(thinned.begin(), thinned.end(),
                                                  [](gfx::Point a, gfx::Point b) { return a.x < b.x; }) -
                                 thinned.begin());
    ASSERT_TRUE(two.ed->beginDrag(two.diastole, thinned[side], handle::kBody));
    EXPECT_EQ(two.ed->getGrabbedIndex(), static_cast<int>(side));
    two.ed->endDrag(two.diastole, {thinned[side].x - 30, thinned[side].y});
    const double after = two.ed->getVolume(two.diastole);
    EXPECT_GT(after, before * 1.1);
    EXPECT_DOUBLE_EQ(two.copyOf("qlv_ed")->getVolume(two.diastole), after);

    systoleSet->draw(false, &dc, two.systole, &formatter, false, true, nullptr);
    const double esVolume = two.es->getVolume(two.systole);
    auto* shown = resultOf(*two.es, two.systole);
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->getStrokeVolume(), after - esVolume, 1e-9);
    EXPECT_NEAR(shown->getEjectionFraction(), (after - esVolume) / after * 100, 1e-9);
}

TEST(AntFreeQLVSeries, ALabelMoveGivesTheSeriesCopyTheOffsetAndTheRateAndBack) {
    TwoPhases two;
    ASSERT_TRUE(two.ed && two.es);
    imagerec::updateSeriesQlv(*two.diastole, two.ed);
    AntFreeQLV* edCopy = two.copyOf("qlv_ed");
    ASSERT_NE(edCopy, nullptr);
    imagerec::moveQlvLabel(*two.diastole, two.ed, 12, -7, 1.5);
    EXPECT_EQ(edCopy->getResultOffset(), (gfx::Point{12, -7}));
    EXPECT_EQ(edCopy->getLabelRate(), 1.5);
    EXPECT_EQ(two.ed->getResultOffset(), (gfx::Point{0, 0}));
    // From the copy, the outline on the image it was made from.
    imagerec::moveQlvLabel(*two.systole, edCopy, 3, 4, 2);
    EXPECT_EQ(two.ed->getResultOffset(), (gfx::Point{3, 4}));
    EXPECT_EQ(two.ed->getLabelRate(), 2);

    // A label drag on the image does the same.
    MeasureLabelFormatter formatter = measuretest::makeFormatter();
    formatter.displayMode = 1;
    kytest::RecordingDc dc;
    two.ed->draw(false, &dc, two.diastole, &formatter, 0, false, 0, -1);
    const gfx::Rect label = two.ed->getResultRect();
    ASSERT_FALSE(label.isEmpty());
    const gfx::Point grip{label.left + 2, label.top + 2};
    ASSERT_EQ(two.ed->hitTest(two.diastole, grip, 0, -1), handle::kResultText);
    ASSERT_TRUE(two.ed->beginDrag(two.diastole, grip, handle::kResultText));
    two.ed->drag(two.diastole, {grip.x + 10, grip.y + 5});
    two.ed->endDrag(two.diastole, {grip.x + 20, grip.y + 10});
    EXPECT_EQ(edCopy->getResultOffset(), (gfx::Point{23, 14}));
    EXPECT_EQ(edCopy->getLabelRate(), two.ed->getRate());
    EXPECT_EQ(two.ed->getResultOffset(), (gfx::Point{23, 14}));
}

} // namespace AntFreeQLVTest

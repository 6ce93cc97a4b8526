// The set's drawing of the two left-ventricle phases of a series as a pair, each with the
// other's volume, and the shutter-mask flag it hands to shutters, on real ultrasound records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EchoImages.h"
#include "annot/Annotation.h"
#include "annot/AntRect.h"
#include "annotclin/AntFreeQLV.h"
#include "dicom/Uids.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "measure/MeasureROI.h"
#include "measure/TestFormatter.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace VolumePairDrawTest {

const std::vector<gfx::Point> kOutline = {{100, 300}, {90, 280},  {85, 255},  {88, 230},  {98, 205},
                                          {115, 185}, {135, 175}, {155, 180}, {170, 198}, {180, 222},
                                          {183, 248}, {180, 272}, {172, 295}, {160, 305}};

/// The end-diastolic outline on image 1 of an echo series; with withSystole, an end-systolic
/// one on image 2, both handed to the series.
struct PhaseSeries {
    explicit PhaseSeries(bool withSystole) {
        diastole = echo.add(1);
        systole = echo.add(2);
        if (!diastole || !systole)
            return;
        ed = place(*diastole, "qlv_ed", kOutline);
        if (withSystole) {
            std::vector<gfx::Point> smaller;
            for (const gfx::Point& p : kOutline)
                smaller.push_back({130 + (p.x - 130) / 2, 300 + (p.y - 300) / 2});
            es = place(*systole, "qlv_es", smaller);
        }
    }
    static AntFreeQLV* place(ImageInfo& image, const char* phase, const std::vector<gfx::Point>& points) {
        auto outline = std::make_unique<AntFreeQLV>(phase);
        outline->setPoints(points);
        auto* set = dynamic_cast<Annotation*>(image.getAnnotation(true));
        auto* placed = static_cast<AntFreeQLV*>(set->append(std::move(outline)));
        imagerec::updateSeriesQlv(image, placed);
        return placed;
    }
    AntFreeQLV* copyOf(const char* phase) const {
        return dynamic_cast<AntFreeQLV*>(echo.series->getPhaseAnnotation(phase));
    }
    /// The label texts of one drawing of the diastole image's set.
    std::vector<std::string> drawDiastole() {
        MeasureLabelFormatter formatter = measuretest::makeFormatter();
        formatter.displayMode = 1;
        kytest::RecordingDc dc;
        dynamic_cast<Annotation*>(diastole->getAnnotation(false))
            ->draw(false, &dc, diastole, &formatter, false, false, nullptr);
        std::vector<std::string> texts;
        for (const auto& call : dc.callsOf("drawTextAt"))
            texts.push_back(call.text);
        return texts;
    }

    EchoImages::EchoSeries echo;
    ImageInfo* diastole = nullptr;
    ImageInfo* systole = nullptr;
    AntFreeQLV* ed = nullptr;
    AntFreeQLV* es = nullptr;
};

bool anyHas(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(VolumePairDraw, BothPhasesOfTheSeriesDrawAsAPairOnlyOnUltrasoundImages) {
    const struct {
        const char* what;
        bool withSystole;
        bool ultrasound;
        bool paired;
    } cases[] = {
        {"both phases on an ultrasound image", true, true, true},
        {"only the end-diastolic copy in the series", false, true, false},
        {"both phases on an image that is not ultrasound", true, false, false},
    };
    for (const auto& c : cases) {
        PhaseSeries series(c.withSystole);
        ASSERT_NE(series.ed, nullptr) << "xml2dcm failed";
        if (!c.ultrasound)
            series.diastole->setAttribute(ImageAttribute::SopClassUid, uids::kCTImageStorage);
        const std::vector<std::string> texts = series.drawDiastole();
        // The end-diastolic label, with the stroke volume only when paired.
        EXPECT_TRUE(anyHas(texts, "EDV:")) << c.what;
        EXPECT_EQ(anyHas(texts, "EF:"), c.paired) << c.what;
        // The other phase's copy is drawn beside it, with this one's volume.
        EXPECT_EQ(anyHas(texts, "ESV:"), c.paired) << c.what;
        if (c.paired) {
            const double edVolume = series.ed->getVolume(series.diastole);
            const double esVolume = series.copyOf("qlv_es")->getVolume(series.diastole);
            auto* shown = dynamic_cast<MeasureROI*>(series.ed->getMeasureResult(series.diastole, 0));
            ASSERT_NE(shown, nullptr);
            EXPECT_NEAR(shown->getStrokeVolume(), edVolume - esVolume, 1e-9) << c.what;
        }
        // After the drawing neither keeps a pair volume.
        EXPECT_EQ(series.ed->getPairVolume(), 0) << c.what;
        for (const char* phase : {"qlv_ed", "qlv_es"}) {
            if (AntFreeQLV* copy = series.copyOf(phase)) {
                EXPECT_EQ(copy->getPairVolume(), 0) << c.what << ' ' << phase;
            }
        }
    }
}

/// The black fills of one drawing of the set.
int blackFills(Annotation& set, ImageInfo* image, bool shutterMask) {
    kytest::RecordingDc dc;
    set.draw(false, &dc, image, nullptr, shutterMask, false, nullptr);
    int fills = 0;
    for (const auto& call : dc.callsOf("fillPath"))
        fills += call.brush.color == gfx::makeRgb(0, 0, 0) ? 1 : 0;
    return fills;
}

TEST(VolumePairDraw, ARectShutterPaintsBlackOnlyWhileTheSetAsksForTheMask) {
    EchoImages::EchoSeries echo;
    ImageInfo* image = echo.add(1);
    ASSERT_NE(image, nullptr);
    auto* set = dynamic_cast<Annotation*>(image->getAnnotation(true));
    auto shutter = std::make_unique<AntRectShutter>(true);
    shutter->setRect({100, 100, 300, 250});
    set->append(std::move(shutter));
    EXPECT_GT(blackFills(*set, image, true), 0);
    EXPECT_EQ(blackFills(*set, image, false), 0);
}

} // namespace VolumePairDrawTest

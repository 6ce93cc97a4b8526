// Echo sections a damaged or hostile file may hold: Doppler traces, ventricle outlines and E/A
// lines of 70,000 points, in the picture or at the ends of the 32-bit range, and echo lines
// spanning that range, load on a real ultrasound record of a series, draw plain and smoothed
// into a picture, hit-test, measure, take a drag and save again (the sanitizer build runs this
// too).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EchoImages.h"
#include "annot/Annotation.h"
#include "annot/AntObject.h"
#include "annotclin/AntE_A.h"
#include "annotclin/AntEchoFreeline.h"
#include "annotclin/AntEchoLine.h"
#include "annotclin/AntFreeQLV.h"
#include "core/settings/IniFileManager.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureROI.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"

namespace gfx = platform::gfx;

namespace EchoHostileSectionsTest {

constexpr int kPoints = 70000;
const std::string kLow = "-2147483648";
const std::string kHigh = "2147483647";

/// A section of kPoints "PT:%d" keys: on a circle of the radius about the centre when
/// extreme is false, else alternating between the ends of the 32-bit range.
std::string traced(const char* type, bool extreme, int cx = 0, int cy = 0, int radius = 0) {
    std::string section = std::string("TYPE=") + type + "\n";
    for (int n = 1; n <= kPoints; ++n) {
        std::string point;
        if (extreme) {
            point = std::to_string(n % 2 ? n : -n) + "," + (n % 3 ? kHigh : kLow);
        } else {
            const double a = 2 * 3.141592653589793 * n / kPoints;
            point = std::to_string(cx + static_cast<int>(radius * std::cos(a))) + "," +
                    std::to_string(cy + static_cast<int>(radius * std::sin(a)));
        }
        section += "PT:" + std::to_string(n) + "=" + point + "\n";
    }
    return section;
}

void registerEchoKinds() {
    registerEchoLineAnnotations();
    registerEchoTraceAnnotations();
    registerVentricleAnnotations();
    registerEchoEAAnnotations();
}

TEST(EchoHostileSections, LongAndExtremeTracesAndLinesLoadDrawMeasureDragAndSave) {
    registerEchoKinds();
    const std::vector<std::string> sections = {
        traced("doppler", false, 480, 400, 60),
        traced("doppler", true),
        traced("qlv_ed", false, 150, 220, 80),
        traced("qlv_es", true),
        traced("e_a", false, 480, 400, 60),
        traced("e_a", true),
        "TYPE=echo_distance\nSTART=" + kLow + "," + kLow + "\nEND=" + kHigh + "," + kHigh + "\nSPLIT=5\n",
        "TYPE=time\nSTART=" + kHigh + ",300\nEND=" + kLow + ",300\nSPLIT=5\n",
        "TYPE=speed\nSTART=400," + kLow + "\nEND=400," + kHigh + "\nSPLIT=5\n",
        "TYPE=accel\nSTART=" + kLow + "," + kHigh + "\nEND=" + kHigh + "," + kLow + "\nSPLIT=5\n",
        "TYPE=accel\nSTART=400,300\nEND=" + kHigh + ",300\n",
    };
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(sections.size()) + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i];
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));

    EchoImages::EchoSeries echo;
    ImageInfo* image = echo.add(1, &ini);
    ASSERT_NE(image, nullptr) << "xml2dcm failed";
    auto* set = dynamic_cast<Annotation*>(image->getAnnotation(false));
    ASSERT_NE(set, nullptr);
    // The series holds one outline per phase: both are this image's.
    ASSERT_EQ(set->getCount(), static_cast<int>(sections.size()));

    gfx::Bitmap surface(EchoImages::kColumns, EchoImages::kRows);
    auto dc = gfx::createMemoryDc(surface);
    for (const bool smooth : {false, true})
        set->draw(smooth, dc.get(), image, nullptr, true, false, nullptr);
    for (int i = 0; i < set->getCount(); ++i) {
        AntObject* object = set->getAt(i);
        const std::string where = sections[static_cast<std::size_t>(i)].substr(0, 40);
        for (const gfx::Point at : {gfx::Point{0, 0}, gfx::Point{480, 400}, gfx::Point{-5, 700}})
            object->hitTest(image, at, 0, -1);
        if (auto* roi = dynamic_cast<MeasureROI*>(object->getMeasureResult(image, 0));
            roi && roi->isValid()) {
            EXPECT_TRUE(std::isfinite(roi->getMean())) << where;
        }
        if (auto* line = dynamic_cast<MeasureDistance*>(object->getMeasureResult(image, 0));
            line && line->isValid()) {
            EXPECT_TRUE(std::isfinite(line->getValue())) << where;
        }
        // A body drag across the picture, as the user would move the figure.
        if (object->beginDrag(image, {480, 400}, object->hitTest(image, {480, 400}, 0, -1))) {
            object->drag(image, {100, 50});
            object->endDrag(image, {100, 50});
        }
    }
    for (const bool smooth : {false, true})
        set->draw(smooth, dc.get(), image, nullptr, true, false, nullptr);

    IniFileManager saved;
    image->saveAnnotations(saved, false, 0, "", nullptr);
    std::vector<std::string> names;
    saved.getSectionNames(names, "ANT:");
    EXPECT_EQ(names.size(), sections.size());
}

} // namespace EchoHostileSectionsTest

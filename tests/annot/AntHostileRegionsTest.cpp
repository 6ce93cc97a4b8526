// Region, circle and shutter sections with coordinates at the ends of the 32-bit range and
// outlines of 70,000 points load, draw plain and smoothed, hit-test, measure and save again
// (the sanitizer build runs this too): a region larger than the image measures the image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "core/settings/IniFileManager.h"
#include "image/Phantom.h"
#include "measure/MeasureROI.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace ant_hostile_regions_test {

constexpr int kSide = 64;
const std::string kLow = "-2147483648";
const std::string kHigh = "2147483647";

// Odd points get x = n and even ones x = -n, while y is the largest value except at each third
// point, which takes the smallest: point 1 is 1,2147483647, point 2 is -2,2147483647 and point 3
// is 3,-2147483648. The outline therefore jumps from side to side and over the full height again
// and again.
std::string outline(const char* type, int count) {
    std::string section = std::string("TYPE=") + type + "\nCLOSE=true\n";
    for (int n = 1; n <= count; ++n) {
        section += "PT:" + std::to_string(n) + "=" + std::to_string(n % 2 ? n : -n) + "," +
                   (n % 3 ? kHigh : kLow) + "\n";
    }
    return section;
}

TEST(AntHostileRegions, ExtremeSectionsLoadDrawMeasureAndSave) {
    installAnnotationSets();
    // This rectangle is 4294967295 wide and high, which a 32-bit int cannot hold, so a width
    // computed as right minus left in int would overflow.
    const std::string huge = kLow + "," + kLow + "," + kHigh + "," + kHigh;
    const std::vector<std::string> sections = {
        "TYPE=rectMeasure\nRECT=" + huge + "\n",
        "TYPE=rectMeasure\nRECT=" + huge + "\nOBJ_DEGREE=30\nOBJ_CENTER=" + kHigh + "," + kLow + "\n",
        "TYPE=circleMeasure\nRECT=" + huge + "\n",
        "TYPE=rect_shutter\nRECT=" + huge + "\n",
        "TYPE=circle_shutter\nRECT=" + huge + "\n",
        "TYPE=circle2p\nCENTER=" + kLow + "," + kLow + "\nOUTER=" + kHigh + "," + kHigh + "\n",
        "TYPE=circle3p\nP0=" + kLow + ",0\nP1=" + kHigh + ",0\nP2=0," + kHigh + "\n",
        "TYPE=ellipse\nSTART1=" + kLow + ",0\nEND1=" + kHigh + ",0\nSTART2=0," + kLow + "\nEND2=0," + kHigh +
            "\n",
        "TYPE=precisecircleMeasure\nRECT=" + huge + "\nVALUE=-1\n",
        "TYPE=precisecircleMeasure\nRECT=" + huge + "\nVALUE=nan\n",
        outline("polygonMeasure", 70000),
        outline("polygon_shutter", 70000),
        outline("freelineMeasure", 70000),
        outline("perimeterMeasure", 70000),
    };
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(sections.size()) + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + sections[i];
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));

    ImageInfo image(nullptr, false, 0);
    image.setPixelImage(
        kytest::makePhantom(kSide, kSide, 1, 12, false, [](int x, int y, int) { return x + y; }));
    image.setStoredSize(kSide, kSide);
    image.setZoom(0, 1.0, true);
    image.loadAnnotations(ini);
    auto* set = dynamic_cast<Annotation*>(image.getAnnotation(false));
    ASSERT_NE(set, nullptr);
    // The equal count shows that no section was rejected, which also lets an index into the set
    // serve as the index into the sections in the messages below.
    ASSERT_EQ(set->getCount(), static_cast<int>(sections.size()));

    gfx::Bitmap surface(kSide, kSide);
    auto dc = gfx::createMemoryDc(surface);
    for (const bool smooth : {false, true})
        set->draw(smooth, dc.get(), &image, nullptr, true, false, nullptr);
    for (int i = 0; i < set->getCount(); ++i) {
        AntObject* object = set->getAt(i);
        // The points are the image origin, its middle and a place outside the image. The results
        // are ignored, because the calls only have to return.
        for (const gfx::Point at : {gfx::Point{0, 0}, gfx::Point{32, 32}, gfx::Point{-5, 70}})
            object->hitTest(&image, at, 0, -1);
        // The cast gives null where an object has no region result, and such objects are skipped.
        auto* roi = dynamic_cast<MeasureROI*>(object->getMeasureResult(&image, 0));
        if (!roi)
            continue;
        EXPECT_TRUE(std::isfinite(roi->getMean())) << sections[static_cast<std::size_t>(i)].substr(0, 40);
        // An outline far larger than the image may list at most the 64 x 64 = 4096 pixels that
        // exist; a longer list would mean pixels taken from outside or counted twice.
        if (const std::vector<double>* values = roi->getPixelValues()) {
            EXPECT_LE(values->size(), std::size_t{kSide} * kSide)
                << sections[static_cast<std::size_t>(i)].substr(0, 40);
        }
    }
    // The upright rectangle over the whole range holds every pixel of the image, once.
    auto* whole = dynamic_cast<MeasureROI*>(set->getAt(0)->getMeasureResult(&image, 0));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->getPixelValues(), nullptr);
    EXPECT_EQ(whole->getPixelValues()->size(), std::size_t{kSide} * kSide);
    // The pixel value is x + y, and both average 31.5 over 0 to 63, so the mean is 63, which is
    // kSide - 1.
    EXPECT_DOUBLE_EQ(whole->getMean(), kSide - 1.0);

    IniFileManager saved;
    image.saveAnnotations(saved, false, 0, "", nullptr);
    std::vector<std::string> names;
    saved.getSectionNames(names, "ANT:");
    EXPECT_EQ(names.size(), sections.size());
}

} // namespace ant_hostile_regions_test

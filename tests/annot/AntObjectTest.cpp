/*
 * Tests the arithmetic an annotation applies to its own state in memory: line width, font size,
 * display rate, angle and centre, both with an image and without one. Stored sizes and places are
 * relative to the rates kept in the object, and the image supplies the current zoom, magnification
 * and rotation, so most cases set fields directly and compare the result for a given image.
 * Further cases follow state as it changes hands, through rebasing to a new zoom, copying, cloning
 * and applying a style. Handle codes, which pack a kind and a part number into one int, are tested
 * at the edges of their range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/AntObject.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/messages/Messages.h"
#include "platform/desktop/Desktop.h"

using annottest::imageAt;
using annottest::TestAnt;

namespace {

TEST(AntObjectModel, NewObjectCarriesTheConstructorDefaults) {
    TestAnt ant;
    EXPECT_EQ(ant.getColor(), platform::gfx::makeRgb(0, 220, 0));
    EXPECT_EQ(ant.getQlvColor(), platform::gfx::makeRgb(0, 220, 0));
    EXPECT_EQ(ant.getStoredLineWidth(), 1);
    EXPECT_EQ(ant.getStoredFontSize(), 120);
    EXPECT_DOUBLE_EQ(ant.getRate(), 1.0);
    // Zero stands for no recorded magnification and is not used as a factor.
    EXPECT_DOUBLE_EQ(ant.getJScale(), 0);
    EXPECT_FALSE(ant.isLoaded());
    EXPECT_FALSE(ant.isShutter());
}

// A negative width is absolute: its size is taken as device pixels, and neither wRate nor zoom
// changes it. A positive width is divided by wRate and multiplied by the zoom, with no image
// counting as zoom 1, then rounded and kept between 1 and kMaxDeviceSize. So 3 at wRate 2 and zoom
// 1 gives 1.5, hence 2.
TEST(AntObjectModel, LineWidthInDevicePixels) {
    const struct {
        int width;
        double wRate;
        double zoom; // 0: no image
        int expected;
    } cases[] = {
        {-3, 1, 0.25, 3},
        {-3, 1, 1, 3},
        {-3, 1, 4, 3},
        {-3, 7, 0, 3},
        {1, 1, 0.25, 1}, // never 0
        {2, 1, 2, 4},
        {3, 2, 1, 2}, // 1.5 rounds half away from zero
        {3, 2, 0, 2},
        {5, 1, 0, 5},
        {std::numeric_limits<int>::min(), 1, 1, AntObject::kMaxDeviceSize}, // -INT_MIN has no int
        {std::numeric_limits<int>::max(), 1, 8, AntObject::kMaxDeviceSize},
    };
    for (const auto& c : cases) {
        TestAnt ant;
        ant.m_lineWidth = c.width;
        ant.m_wRate = c.wRate;
        auto image = imageAt(c.zoom == 0 ? 1 : c.zoom);
        EXPECT_EQ(ant.getLineWidth(c.zoom == 0 ? nullptr : image.get()), c.expected)
            << c.width << " at wRate " << c.wRate << " zoom " << c.zoom;
    }
}

// The display rate compares the image with the state the annotation was stored in. With the
// magnification recorded, 2 × 1.25 over 2 × 1.25 gives 1. With none recorded the image's 1.25 is
// left out as well, and 2 over 2 gives the same 1.
TEST(AntObjectModel, DisplayRateIsTheSameWithoutAndWithTheImagesMagnificationRecorded) {
    auto image = imageAt(2.0, 1.25);
    TestAnt none, recorded;
    none.m_rate = 2.0;
    recorded.m_rate = 2.0;
    recorded.m_jscale = 1.25;
    EXPECT_DOUBLE_EQ(none.getDisplayRate(image.get()), 1.0);
    EXPECT_DOUBLE_EQ(recorded.getDisplayRate(image.get()), 1.0);
    EXPECT_DOUBLE_EQ(recorded.getScaleRate(), 2.5);
    EXPECT_DOUBLE_EQ(none.getDisplayRate(nullptr), 1.0);
}

// Rebasing must not move anything on screen. Before it, 10.5 is shown at display rate 2, which is
// 21; afterwards 21 is stored and the display rate is 1.
TEST(AntObjectModel, RebaseAtZoomTwoDoublesStoredPlacesAndTakesTheZoom) {
    auto image = imageAt(2.0);
    TestAnt ant;
    ant.setCenter(10.5, -4);
    ant.m_resultOffset = {3, -7};
    ant.onZoomChanged(image.get());
    EXPECT_DOUBLE_EQ(ant.getCenterD().x, 21);
    EXPECT_DOUBLE_EQ(ant.getCenterD().y, -8);
    EXPECT_EQ(ant.getResultOffset(), (platform::gfx::Point{6, -14}));
    EXPECT_DOUBLE_EQ(ant.getRate(), 2.0);
    EXPECT_DOUBLE_EQ(ant.getJScale(), 1.0); // the image's magnification, now recorded
    EXPECT_DOUBLE_EQ(ant.getDisplayRate(image.get()), 1.0);
}

TEST(AntObjectModel, CopyTakesTheRatesByTheFactorAndMovesByImagePixels) {
    TestAnt source;
    source.m_rate = 2;
    source.m_wRate = 3;
    source.m_fRate = 4;
    source.setCenter(10, 20);
    source.setCaption("c");
    source.setUserId("u");
    source.m_marked = 0x0105; // mark 5 and the composite byte
    source.setDegree(30);

    TestAnt same;
    same.copyFrom(source, 0, 0, 0); // factor 0 copies the rates as they are
    EXPECT_DOUBLE_EQ(same.getRate(), 2);
    EXPECT_DOUBLE_EQ(same.getWRate(), 3);
    EXPECT_DOUBLE_EQ(same.getFRate(), 4);
    EXPECT_EQ(same.getMark(), 5);
    // The mark is the low byte of m_marked. Copying keeps the 5 but drops the composite byte above
    // it, so a copy does not start out as part of a composite.
    EXPECT_FALSE(same.isInComposite());
    EXPECT_EQ(same.getCaption(), "c");
    EXPECT_EQ(same.getUserId(), "u");
    EXPECT_DOUBLE_EQ(same.getDegree(), 30);

    TestAnt scaled;
    // The factor multiplies the rates but not the centre, which is only shifted: 10 + 1 × 4 = 14
    // and 20 - 1 × 4 = 16.
    scaled.copyFrom(source, 2, 1, -1);
    EXPECT_DOUBLE_EQ(scaled.getRate(), 4);
    EXPECT_DOUBLE_EQ(scaled.getWRate(), 6);
    // One image pixel is four stored units at the new rate.
    EXPECT_DOUBLE_EQ(scaled.getCenterD().x, 14);
    EXPECT_DOUBLE_EQ(scaled.getCenterD().y, 16);

    std::unique_ptr<AntObject> clone = source.clone();
    EXPECT_EQ(clone->getTypeName(), "line");
    EXPECT_EQ(clone->getUserId(), "u");
}

TEST(AntObjectModel, FontSizeAndFace) {
    // The font face name comes from the message table, so the table must be loaded before getFont
    // is called.
    util::loadMessageTable("en");
    auto image = imageAt(3.0);
    TestAnt ant;
    ant.m_fontSize = -90; // absolute: the same at every zoom
    EXPECT_EQ(ant.getFontSize(image.get()), 90);
    EXPECT_EQ(ant.getFontSize(nullptr), 90);
    const platform::gfx::LOGFONT* font = ant.getFont(image.get());
    ASSERT_NE(font, nullptr);
    // Font sizes are in tenths of a point, so 90 is 9 points, and 9 × 96 / 72 gives 12 pixels.
    EXPECT_EQ(font->lfHeight, -12); // 9 points at 96 dpi
    EXPECT_EQ(std::string(font->lfFaceName), util::getMessage(945));
    EXPECT_EQ(ant.getFont(image.get()), font); // cached while the size holds

    ant.m_fontSize = 120;
    ant.m_fRate = 1;
    // A positive size is divided by the font rate and follows the zoom: 120 / 1 × 3 = 360. Without
    // an image there is no zoom, and 120 over the recorded magnification 2 gives 60.
    EXPECT_EQ(ant.getFontSize(image.get()), 360);
    ant.m_jscale = 2; // without an image the recorded magnification is divided out
    EXPECT_EQ(ant.getFontSize(nullptr), 60);

    ant.m_fontSize = std::numeric_limits<int>::max();
    EXPECT_EQ(ant.getFont(image.get())->lfHeight, -AntObject::kMaxDeviceSize);
}

// The range is open at -180 and closed at 180, so each direction has one spelling and -180 turns
// into 180. Infinity and NaN have no direction and become 0.
TEST(AntObjectModel, DegreeIsKeptInTheHalfOpenTurn) {
    const struct {
        double in;
        double out;
    } cases[] = {{-180, 180},
                 {540, 180},
                 {181, -179},
                 {-540, 180},
                 {360, 0},
                 {45.5, 45.5},
                 {std::numeric_limits<double>::infinity(), 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        TestAnt ant;
        ant.setDegree(c.in);
        EXPECT_DOUBLE_EQ(ant.getDegree(), c.out) << c.in;
    }
    TestAnt huge;
    // Neighbouring doubles near 1e300 lie much further apart than 360, so one such step leaves the
    // value unchanged.
    huge.setDegree(1e300); // would loop for ever adding and subtracting 360
    EXPECT_GT(huge.getDegree(), -180);
    EXPECT_LE(huge.getDegree(), 180);
}

TEST(AntObjectModel, ApplyStyleTakesTheImagesZoomAndClearsLoaded) {
    auto image = imageAt(1.5, 2.0);
    TestAnt ant;
    AntStyle style;
    style.color = platform::gfx::makeRgb(1, 2, 3);
    style.lineWidth = 4;
    style.rate = 9; // replaced by the image's zoom
    style.styleValues = {{1, 2.5}};
    ant.applyStyle(image.get(), style);
    EXPECT_EQ(ant.getColor(), platform::gfx::makeRgb(1, 2, 3));
    EXPECT_DOUBLE_EQ(ant.getRate(), 1.5);
    EXPECT_DOUBLE_EQ(ant.getWRate(), 1.5);
    // The magnification is recorded along with the zoom. Without an image, both the rate and the
    // magnification fall back to 1, not to the 9 in the style or to the unrecorded 0.
    EXPECT_DOUBLE_EQ(ant.getJScale(), 2.0);
    EXPECT_EQ(ant.getStyleValues(), style.styleValues);
    EXPECT_FALSE(ant.isLoaded());
    ant.applyStyle(nullptr, style);
    EXPECT_DOUBLE_EQ(ant.getRate(), 1.0);
    EXPECT_DOUBLE_EQ(ant.getJScale(), 1.0);
}

TEST(AntObjectModel, CentreInTheViewTurnsWithTheImage) {
    auto image = imageAt(1.0, 1.0, 90);
    TestAnt ant;
    ant.setDegree(30);
    double angle = 0, x = 0, y = 0;
    ant.getCenter(nullptr, angle, x, y);
    EXPECT_DOUBLE_EQ(angle, 30);
    ant.getCenter(image.get(), angle, x, y);
    // The image's rotation is added to the annotation's own angle and the sum is normalised again:
    // 90 + 30 = 120, while 170 + 30 = 200 becomes -160.
    EXPECT_DOUBLE_EQ(angle, 120);
    image->setRotation(170, false);
    ant.getCenter(image.get(), angle, x, y);
    EXPECT_DOUBLE_EQ(angle, -160);
}

// The part sits in the upper 16 bits and the kind below it, so part 1 of kind 5 is 0x10005. Parts
// from 32768 up make the int negative, and these cases fail if unpacking extends the sign.
TEST(HandleCodes, PackAndUnpackUnsigned) {
    const struct {
        int kind;
        unsigned part;
    } cases[] = {{4, 0}, {5, 1}, {13, 32767}, {14, 32768}, {16, 65535}};
    for (const auto& c : cases) {
        const int code = makeHandleCode(c.kind, c.part);
        EXPECT_EQ(handleKind(code), c.kind);
        EXPECT_EQ(handlePart(code), c.part);
    }
    EXPECT_EQ(makeHandleCode(5, 1), 0x10005);
}

TEST(AntObjectModel, ShutterTypesAreShutters) {
    for (const char* type : {"rect_shutter", "circle_shutter", "polygon_shutter"}) {
        EXPECT_TRUE(TestAnt(type).isShutter()) << type;
    }
    EXPECT_FALSE(TestAnt("rect").isShutter());
}

} // namespace

// The perfusion-analysis regions: kind names, a number held once per series across the images'
// sets with the removed list and the purge, the register's references, the stored form and a
// region dragged with Shift.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "annot/AnnotationSets.h"
#include "annot/HandleCode.h"
#include "annotclin/PerfAnalysROIObject.h"
#include "annotclin/PerfusionAnalysisROIManager.h"
#include "annotclin/PerfusionAnalysisROItation.h"
#include "core/settings/IniFileManager.h"
#include "measure/PerfusionKind.h"
#include "platform/desktop/Desktop.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace gfx = platform::gfx;

/// A study with one series of images, the perfusion sets in force.
class PerfusionSeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        installAnnotationSets();
        installPerfusionRegions();
        series = new SeriesInfo(&study, false);
        series->setValue(0, "1.2.3");
        series->setValue(1, "7");
        study.addChild(series);
    }

    // The image repeats the UID and number that SetUp gave the series. At 200 × 100 pixels it has
    // room for the rectangle that loadRegion stores.
    ImageInfo* addImage(const char* sop) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, sop);
        image->setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3");
        image->setAttribute(ImageAttribute::SeriesNumber, "7");
        image->setStoredSize(200, 100);
        image->setZoom(0, 1.0, true);
        series->addImage(image);
        return image;
    }

    static PerfusionAnalysisROItation& setOf(ImageInfo* image) {
        return *dynamic_cast<PerfusionAnalysisROItation*>(image->getPerfusionROItation(true));
    }

    // Puts one region through the set's own loading, from a fresh section each time. ASSERT_TRUE
    // needs a void function and leaves only this helper, so the calling test runs on after a
    // failure.
    static void loadRegion(ImageInfo* image, int number, const char* type = "roi_circleMeasure") {
        IniFileManager ini;
        ini.setValue("PAROI:1", "ROITYPE", type);
        ini.setInt("PAROI:1", "ROINo", number);
        ini.setValue("PAROI:1", "RECT", "10,10,50,40");
        ASSERT_TRUE(setOf(image).loadRegion(ini, "PAROI:1", image, ""));
    }

    // The cast is dereferenced, so the series must already have its register; the tests ask for it
    // after loading a region.
    PerfusionAnalysisROIManager& manager() {
        return *dynamic_cast<PerfusionAnalysisROIManager*>(series->getPerfusionROIManager(false));
    }

    StudyInfo study{kSourceImageServer};
    SeriesInfo* series = nullptr;
};

TEST(PerfusionKindNames, NumbersNameTheirVessels) {
    // Both 12 and -1 give "Default", whereas 0 has a name of its own, "None".
    const struct {
        int number;
        const char* name;
    } cases[] = {{0, "None"}, {1, "LA"}, {8, "SPLEEN"}, {11, "TUMOR"}, {12, "Default"}, {-1, "Default"}};
    for (const auto& c : cases)
        EXPECT_EQ(perfusionKindName(c.number), c.name) << c.number;
}

TEST_F(PerfusionSeriesTest, ANumberPlacedAgainLeavesTheOtherImagesOfTheSeries) {
    ImageInfo* first = addImage("1.1");
    ImageInfo* second = addImage("1.2");
    loadRegion(first, 2);
    loadRegion(first, 3);
    // The ellipse has another type but the same number 2, and it still displaces the circle on the
    // first image: the number decides, not the shape.
    loadRegion(second, 2, "roi_ellipseMeasure");
    EXPECT_EQ(setOf(first).size(), 1);
    // Region 3 has moved up to index 0, because the displaced region 2 now waits in the removed
    // list and no longer counts in size().
    EXPECT_EQ(setOf(first).getObjects()[0]->getRoiNumber(), 3);
    ASSERT_EQ(setOf(first).getRemoved().size(), 1u);
    EXPECT_TRUE(setOf(first).isModified());
    EXPECT_EQ(setOf(second).size(), 1);
    EXPECT_EQ(manager().getRoi(2), setOf(second).getObjects()[0]);
    // The purge deletes the waiting region; the register never refers to it.
    setOf(first).purgeRemoved();
    EXPECT_TRUE(setOf(first).getRemoved().empty());
    // Placing the number again on the first image: the second image's region goes.
    loadRegion(first, 2);
    EXPECT_EQ(setOf(second).size(), 0);
    // Index 1, since region 3 still holds index 0 and the new region 2 comes after it.
    EXPECT_EQ(manager().getRoi(2), setOf(first).getObjects()[1]);
    // With the waiting region purged the second set is empty, so the region loaded next is found
    // at index 0.
    setOf(second).purgeRemoved();
    loadRegion(second, 2);
    EXPECT_EQ(manager().getRoi(2), setOf(second).getObjects()[0]);
}

TEST_F(PerfusionSeriesTest, ADeletedRegionLeavesTheRegister) {
    ImageInfo* image = addImage("1.1");
    loadRegion(image, 5);
    EXPECT_EQ(manager().size(), 1u);
    // Clearing the image must also take its region out of the series' register, or getRoi(5) would
    // still return a pointer to it. Number 5 can then be placed again.
    image->clear();
    EXPECT_EQ(manager().size(), 0u);
    EXPECT_EQ(manager().getRoi(5), nullptr);
    loadRegion(image, 5);
    EXPECT_NE(manager().getRoi(5), nullptr);
}

// The register only refers to regions, which the two unique_ptrs own here. Both carry number 4, so
// the second setRoi takes the entry over and detaches the first region from the manager.
TEST(PerfusionRegister, SetRoiReplacesTheReferenceAndDeletesNothing) {
    PerfusionAnalysisROIManager manager(nullptr, false);
    auto a = std::make_unique<PerfAnalysROICircleROI>(4);
    auto b = std::make_unique<PerfAnalysROICircleROI>(4);
    manager.setRoi(a.get());
    manager.setRoi(b.get());
    EXPECT_EQ(manager.getRoi(4), b.get());
    EXPECT_EQ(a->getManager(), nullptr);
    // Destroying the displaced region must not clear entry 4, which now belongs to the other one.
    // Destroying that one then empties the register.
    a.reset();
    EXPECT_EQ(manager.getRoi(4), b.get());
    b.reset();
    EXPECT_EQ(manager.size(), 0u);
}

TEST(PerfusionRegionStore, DegreeZeroIsNotWrittenAndTheKeysRoundTrip) {
    IniFileManager ini;
    ini.setValue("S", "ROINo", "9");
    ini.setValue("S", "RECT", "1,2,30,40");
    ini.setValue("S", "FILL", "true");
    ini.setValue("S", "DEGREE", "0");
    PerfAnalysROIEllipseROI region;
    ASSERT_TRUE(region.load(ini, "S"));
    EXPECT_EQ(region.getRoiNumber(), 9);
    IniFileManager out;
    region.saveIni(out, "S");
    // The fallback "none" tells a key that was not written from one written empty. DEGREE was read
    // as 0 and is left out on saving; XLength was not in the section at all.
    EXPECT_EQ(out.getValue("S", "DEGREE", "none"), "none");
    EXPECT_EQ(out.getValue("S", "RECT", ""), "1,2,30,40");
    EXPECT_EQ(out.getValue("S", "FILL", ""), "true");
    EXPECT_EQ(out.getValue("S", "XLength", "none"), "none");
}

// The box 40,30 to 80,70 has its centre at 60,50. The last point, 95,75, lies 35 across and 25
// down from there; the larger distance becomes the radius on both axes, giving 25,15 to 95,85.
TEST(PerfusionRegionDrag, AShiftCornerDragKeepsACircleOnItsCentre) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(200, 100);
    image->setZoom(0, 1.0, true);
    platform::desktop::setKeyState(nullptr);
    platform::desktop::setHeldKeys(true, false);
    PerfAnalysROIEllipseROI region;
    region.setRect({40, 30, 80, 70});
    ASSERT_TRUE(region.beginDrag(image.get(), {80, 70}, handle::kCornerX2Y2));
    region.drag(image.get(), {95, 75});
    region.endDrag(image.get(), {95, 75});
    // The held keys belong to the desktop layer and not to the region, so they are released again
    // before other tests run.
    platform::desktop::setHeldKeys(false, false);
    EXPECT_EQ(region.getStoredRect(), (gfx::Rect{25, 15, 95, 85}));
}

TEST(PerfusionRegionBand, TheBandIsADottedInversionOverWhiteAndOverBlack) {
    // Copy-pen white would vanish over white; a solid line would hide what lies under it.
    const gfx::Rect band{10, 10, 50, 40};
    for (const gfx::ColorRef ground : {gfx::makeRgb(255, 255, 255), gfx::makeRgb(0, 0, 0)}) {
        gfx::Bitmap surface{80, 60, ground};
        auto dc = gfx::createMemoryDc(surface);
        ASSERT_TRUE(dc);
        PerfusionAnalysisROItation set;
        set.setBand(band, true);
        set.draw(false, dc.get(), nullptr, nullptr, false);
        // Drawing is flushed to the surface before its pixels are read back directly.
        dc->flush();
        int inverted = 0, kept = 0;
        // Right and bottom edges are part of the band, so both loops include them: 41 pixels on
        // each of the two rows.
        for (int x = band.left; x <= band.right; ++x) {
            for (const int y : {band.top, band.bottom}) {
                const gfx::ColorRef c = surface.pixel(x, y);
                // Inverting flips all 24 colour bits, so white turns black and black turns white;
                // no other colour may appear on these rows.
                EXPECT_TRUE(c == ground || c == (ground ^ 0xFFFFFFu)) << x << "," << y;
                ++(c == ground ? kept : inverted);
            }
        }
        // The columns run from 11 to 39, leaving out the corners already counted with the rows.
        // That adds 2 × 29 to 2 × 41 pixels, 140 in all, of which both the inverted and the kept
        // must exceed 20.
        for (int y = band.top + 1; y < band.bottom; ++y) {
            for (const int x : {band.left, band.right}) {
                ++(surface.pixel(x, y) == ground ? kept : inverted);
            }
        }
        EXPECT_GT(inverted, 20) << ground;
        EXPECT_GT(kept, 20) << "dotted, not solid, over " << ground;
        EXPECT_EQ(surface.pixel(30, 25), ground) << "the inside is left alone";
        // setRop2 returns the mode it replaces, so this call reads which mode draw left behind.
        EXPECT_EQ(dc->setRop2(gfx::R2_COPYPEN), gfx::R2_COPYPEN) << "the raster operation is put back";
    }
}

// The spine circles: chains created circle by circle run through the vertebra labels towards
// the head or the tail and complete at the end of the list; clicks make circles of DIAMETER
// millimetres; arrows ten line widths long until the chain fixes their length; early ends,
// hit tests, drags, files with hostile or foreign chain settings, and the patient position of
// a circle's centre against numpy's plane point for an image made by dump2dcm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annot/AntArrow.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntSpine2.h"
#include "annotclin/AntSpines2.h"
#include "core/geometry/dPoint.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/image/ImageAttribute.h"
#include "support/DicomFixtures.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace AntSpines2Test {

namespace gfx = platform::gfx;

// Both helpers use this one section: loadedFrom reads it and savedText writes it.
// SaveLoadAndCloneKeepTheChain cuts the header off as the literal text [ANT:1], so a new name here
// has to be changed there too.
constexpr const char* kSection = "ANT:1";

/// An image of 1000 × 1000 pixels at zoom 1 with the pixel spacing given (none for 0).
std::unique_ptr<ImageInfo> imageWithSpacing(double spacing) {
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 1000, 1000);
    if (spacing > 0) {
        // std::to_string writes six decimals, so 0.5 is stored as 0.500000. The rows and the
        // columns get the same value, so a click makes a square box.
        image->setAttribute(ImageAttribute::PixelSpacingRow, std::to_string(spacing));
        image->setAttribute(ImageAttribute::PixelSpacingColumn, std::to_string(spacing));
        image->setHeaderMode(ImageInfo::kAttributeHeaderMode);
    }
    return image;
}

/// A chain in the style of an editing view: yellow, line width 3.
std::unique_ptr<AntSpines2> chain(const std::string& start, const std::string& direction, int diameter = 20) {
    auto spines = std::make_unique<AntSpines2>(start, direction, 0, diameter);
    spines->setColor(gfx::makeRgb(255, 255, 0));
    // The width decides the arrow length the tests expect: ten times 3 is the 30 pixels checked
    // below.
    spines->setLineWidth(3, nullptr);
    return spines;
}

/// One circle dragged out as a square of side 30 below the previous one.
int addCircle(AntSpines2& spines, ImageInfo* image) {
    // The count before this circle picks its place. Circle n covers 100..130 across and 50 + 40n
    // .. 80 + 40n down, which leaves ten pixels between neighbours so that no test point lies in
    // two circles.
    const int n = static_cast<int>(spines.getCircles().size());
    const gfx::Point from{100, 50 + 40 * n};
    const gfx::Point to{130, 80 + 40 * n};
    spines.beginCreate(image, from, 0, 0);
    spines.dragCreate(image, to, 0);
    // The result is 1 while the chain goes on and 2 when this circle took the last label.
    // createWhole relies on the 2 to stop.
    return spines.endCreateStep(image, to, 0);
}

std::vector<std::string> captions(const AntSpines2& spines) {
    std::vector<std::string> out;
    for (const auto& circle : spines.getCircles()) {
        out.push_back(circle->getCaption());
    }
    return out;
}

/// Ends the creation as the editing view does after a circle: the next circle begun, then
/// dropped.
bool endEarly(AntSpines2& spines, ImageInfo* image) {
    // The press is far from the circles addCircle makes. It only brings the chain into the state
    // that finishCreate has to clean up.
    spines.beginCreate(image, {900, 900}, 0, 0);
    return spines.finishCreate({900, 900});
}

/// Creates circles until the chain completes (at most 40); the number of circles made.
int createWhole(AntSpines2& spines, ImageInfo* image) {
    // The longest chain has 29 circles, C1 down to S5, so 40 leaves room. A chain that never
    // completes ends in -1, which matches no expected count, instead of looping forever.
    for (int made = 1; made <= 40; ++made) {
        if (addCircle(spines, image) == 2) {
            return made;
        }
    }
    return -1;
}

// Builds the section text around the given keys and loads it into a chain with no start or
// direction of its own. What a test then sees of those two must come from the keys. The check is
// an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<AntSpines2> loadedFrom(const std::string& keys) {
    const std::string text = std::string("[") + kSection + "]\nTYPE=spine2\n" + keys;
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    auto spines = std::make_unique<AntSpines2>("", "", 0, 20);
    EXPECT_TRUE(spines->loadIni(ini, kSection));
    return spines;
}

// The saved form stands for the whole state of an object: two chains count as equal, or one as
// unchanged, when these texts match.
std::string savedText(const AntObject& ant) {
    IniFileManager out;
    ant.saveIni(out, kSection);
    return out.toString();
}

TEST(AntSpines2, ChainsRunThroughTheLabelsAndCompleteAtTheirEnd) {
    // Direction words belong to the loaded language, and the table stays loaded after a test ends,
    // so each test loads the one it needs first.
    util::loadMessageTable("en");
    auto image = imageWithSpacing(0);
    // The labels run C1-C7, T1-T12, L1-L5, S1-S5, numbered 0 to 28. S1 is 24, so going up to C1
    // takes 25 circles. T12 is 18, so going down to S5 takes 11. An empty direction runs towards
    // the tail.
    const struct {
        const char* start;
        const char* direction;
        int circles;
        std::vector<std::string> firstLabels;
        const char* lastLabel;
    } cases[] = {
        {"S1", "Top", 25, {"S1", "L5", "L4"}, "C1"},
        {"C1", "Top", 1, {"C1"}, "C1"},
        {"C1", "Bottom", 29, {"C1", "C2", "C3"}, "S5"},
        {"T12", "", 11, {"T12", "L1", "L2"}, "S5"},
    };
    for (const auto& c : cases) {
        auto spines = chain(c.start, c.direction);
        EXPECT_EQ(createWhole(*spines, image.get()), c.circles) << c.start << " " << c.direction;
        const std::vector<std::string> labels = captions(*spines);
        // Has to stop the test when it fails, because the next line steps that many labels from
        // begin() and would run past the end of a shorter list.
        ASSERT_GE(labels.size(), c.firstLabels.size());
        EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + c.firstLabels.size()),
                  c.firstLabels);
        EXPECT_EQ(labels.back(), c.lastLabel);
        // Every arrow carries its circle's label; the finished chain has none in progress.
        for (const auto& circle : spines->getCircles()) {
            // The arrow is dereferenced on the next line, so a missing one must end the test here.
            ASSERT_TRUE(circle->getArrow());
            EXPECT_EQ(circle->getArrow()->getCaption(), circle->getCaption());
            EXPECT_FALSE(circle->isInComposite());
        }
        // The current circle is an index from 0, so after 25 circles it is 24, the last one made.
        EXPECT_EQ(spines->getCurrent(), c.circles - 1);
        EXPECT_TRUE(spines->getCircles().back()->isChosen());
    }
}

TEST(AntSpines2, DirectionsOfEveryLanguageAndStartLabelsFromFiles) {
    auto image = imageWithSpacing(0);
    // The start is a place in the label list, counted from 0. For example 2 is C3, which leaves
    // C3, C2, C1 towards the head, and 26 is S3, which leaves S3, S4, S5 towards the tail.
    const struct {
        const char* table;
        const char* keys;
        int start;
        std::vector<std::string> labels;
    } cases[] = {
        // Written under Japanese, read under English: still towards the head.
        {"en", "DIRECTION=\xe9\xa0\xad\xe5\x81\xb4\nSTART_LABEL=2\n", 2, {"C3", "C2", "C1"}},
        {"ja", "DIRECTION=Top\nSTART_LABEL=1\n", 1, {"C2", "C1"}},
        {"en", "DIRECTION=Bottom\nSTART_LABEL=26\n", 26, {"S3", "S4", "S5"}},
        // A start beyond the list stays inside it.
        {"en", "DIRECTION=Bottom\nSTART_LABEL=40\n", 28, {"S5"}},
        {"en", "DIRECTION=Top\nSTART_LABEL=-7\n", 0, {"C1"}},
    };
    for (const auto& c : cases) {
        // Loaded before the chain is read, so that the first two rows meet their direction word
        // under a language other than its own.
        util::loadMessageTable(c.table);
        auto spines = loadedFrom(c.keys);
        EXPECT_EQ(spines->getStartLabel(), c.start) << c.keys;
        EXPECT_EQ(createWhole(*spines, image.get()), static_cast<int>(c.labels.size())) << c.keys;
        EXPECT_EQ(captions(*spines), c.labels) << c.keys;
    }
    // Makes the checks below, which use an English direction word, independent of which row came
    // last.
    util::loadMessageTable("en");
    // Seven cervical and twelve thoracic labels come before L1 at 19, so L2 is 20. A label that is
    // not in the list falls back to 0, the place of C1.
    EXPECT_EQ(AntSpines2("L2", "Top", 0, 20).getStartLabel(), 20);
    EXPECT_EQ(AntSpines2("Q7", "Top", 0, 20).getStartLabel(), 0);
}

TEST(AntSpines2, ClicksMakeCirclesOfTheDiameterAndDragsKeepTheirSquare) {
    util::loadMessageTable("en");
    // A diameter of 20 millimetres at 0.5 millimetres a pixel is 40 pixels, 20 to each side of the
    // release: (202, 196) gives 182..222 by 176..216. Five pixels of movement along one axis
    // already make a drag, as in the fourth row.
    const struct {
        double spacing;
        gfx::Point press;
        gfx::Point release;
        gfx::Rect rect;
    } cases[] = {
        {0.5, {200, 200}, {202, 196}, {182, 176, 222, 216}},
        {0.5, {200, 200}, {204, 204}, {184, 184, 224, 224}},
        // Without spacing a pixel counts as a millimetre.
        {0, {200, 200}, {200, 200}, {190, 190, 210, 210}},
        {0.5, {200, 200}, {205, 200}, {200, 198, 205, 203}},
        {0.5, {200, 200}, {260, 230}, {200, 200, 260, 260}},
    };
    for (const auto& c : cases) {
        auto image = imageWithSpacing(c.spacing);
        auto spines = chain("C1", "Bottom");
        spines->beginCreate(image.get(), c.press, 0, 0);
        spines->dragCreate(image.get(), c.release, 0);
        EXPECT_EQ(spines->endCreateStep(image.get(), c.release, 0), 1);
        const AntSpine2& circle = *spines->getCircles().back();
        const gfx::Rect r = circle.getStoredRect();
        // Holds for clicks and drags alike: a drag of 60 by 30 still ends as a square.
        EXPECT_EQ(r.right - r.left, r.bottom - r.top) << c.release.x << "," << c.release.y;
        // The same limit of five pixels that parts a click from a drag. The first three rows pass
        // it and have their exact box compared; the two drags are held to the equal sides above.
        if (c.release.x - c.press.x < 5 && c.release.y - c.press.y < 5) {
            EXPECT_EQ(r, c.rect) << c.spacing << " " << c.release.x << "," << c.release.y;
            // A click is centred on the point of release, not on the press.
            EXPECT_EQ(circle.getCenterInt(), c.release);
        }
    }
}

TEST(AntSpines2, ArrowsAreTenLineWidthsLongUntilTheChainFixesTheirLength) {
    util::loadMessageTable("en");
    auto image = imageWithSpacing(0);
    // From C2 towards the head there are just two labels, C2 and C1, so the second circle
    // completes the chain and the test sees the length before and after it is fixed.
    auto spines = chain("C2", "Top");
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    const AntSpine2& first = *spines->getCircles()[0];
    const LineSegment arrow = first.getArrow()->getSegment();
    const gfx::Rect r = first.getStoredRect();
    // The arrow starts five pixels right of the box at its middle height, halves rounded up. For
    // the box 100,50,130,80 it runs from (135, 65) to (165, 65).
    EXPECT_EQ(arrow,
              LineSegment(r.right + 5, (r.top + r.bottom + 1) / 2, r.right + 35, (r.top + r.bottom + 1) / 2));
    // Zero means that the length is not fixed yet and the arrows still follow the line width.
    EXPECT_EQ(spines->getArrowLength(), 0);
    ASSERT_EQ(addCircle(*spines, image.get()), 2);
    EXPECT_EQ(spines->getArrowLength(), 30);

    // A chain read with its length keeps it for the arrows it reads and the ones it adds.
    auto longer = loadedFrom("DIRECTION=Bottom\nARROWLENGTH=50\nLABEL:1=C1\nRECT:1=10,10,30,30\n");
    ASSERT_EQ(longer->getCircles().size(), 1u);
    // The box ends at 30, so the arrow starts at 35 and, 50 long, ends at 85. Its height is (10 +
    // 30 + 1) / 2, which is 20 in whole numbers.
    EXPECT_EQ(longer->getCircles()[0]->getArrow()->getSegment(), LineSegment(35, 20, 85, 20));
    ASSERT_EQ(addCircle(*longer, image.get()), 1);
    EXPECT_EQ(longer->getCircles()[1]->arrowLength(), 50);
    EXPECT_EQ(longer->getCircles()[1]->getCaption(), "C2");
}

TEST(AntSpines2, EndingEarlyDropsTheCircleInProgress) {
    util::loadMessageTable("en");
    auto image = imageWithSpacing(0);
    auto lone = chain("C1", "Bottom");
    lone->beginCreate(image.get(), {100, 100}, 0, 0);
    // The only circle is the one in progress. Dropping it leaves nothing to keep, and the result
    // false says so. A chain that was never begun answers the same.
    EXPECT_FALSE(lone->finishCreate({100, 100}));
    EXPECT_FALSE(AntSpines2("", "", 0, 20).finishCreate({0, 0}));

    auto spines = chain("C1", "Bottom");
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    spines->beginCreate(image.get(), {400, 400}, 0, 0);
    // While the chain is being created no circle is picked.
    EXPECT_EQ(spines->hitTest(image.get(), {115, 105}, 0, 0), handle::kNone);
    ASSERT_TRUE(spines->finishCreate({400, 400}));
    EXPECT_EQ(captions(*spines), (std::vector<std::string>{"C1", "C2"}));
    // The current circle goes back to the last finished one, which is also the only one chosen.
    EXPECT_EQ(spines->getCurrent(), 1);
    EXPECT_TRUE(spines->getCircles()[1]->isChosen());
    EXPECT_FALSE(spines->getCircles()[0]->isChosen());
    EXPECT_FALSE(spines->getCircles()[1]->isInComposite());
    // An early end fixes the arrow length just as a completed chain does.
    EXPECT_EQ(spines->getArrowLength(), 30);
    // The point that gave no hit during the creation now finds the second circle. The code carries
    // the part that was hit together with the circle's index from 0.
    EXPECT_EQ(spines->hitTest(image.get(), {115, 105}, 0, 0), makeHandleCode(handle::kBody, 1));

    // A chain read from a file and continued: the circle in progress is not picked, and the
    // search stops there.
    auto continued = loadedFrom("DIRECTION=Bottom\nLABEL:1=C1\nRECT:1=100,50,130,80\n");
    continued->beginCreate(image.get(), {300, 300}, 0, 0);
    continued->dragCreate(image.get(), {340, 340}, 0);
    // (320, 320) is the middle of the circle in progress, and (115, 65) the middle of the one read
    // from the file.
    EXPECT_EQ(continued->hitTest(image.get(), {320, 320}, 0, 0), handle::kNone);
    EXPECT_EQ(continued->hitTest(image.get(), {115, 65}, 0, 0), handle::kBody);
}

TEST(AntSpines2, HitsDragsAndDrawing) {
    util::loadMessageTable("en");
    auto image = imageWithSpacing(0);
    auto spines = chain("C1", "Bottom");
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    // Three of 29 labels do not complete the chain, and a chain still being created answers no
    // hits, so it has to be ended first.
    ASSERT_TRUE(endEarly(*spines, image.get()));
    // Circles at (100..130, 50 + 40n .. 80 + 40n); the third is current.
    const struct {
        gfx::Point point;
        int code;
    } cases[] = {
        {{115, 65}, makeHandleCode(handle::kBody, 0)},
        {{100, 130}, makeHandleCode(handle::kCornerX1Y1, 2)},
        // Corners are offered by the current circle only.
        {{100, 50}, handle::kNone},
        // An arrow's body picks its circle; its ends are not offered.
        {{150, 105}, makeHandleCode(handle::kBody, 1)},
        {{165, 105}, handle::kNone},
        {{500, 500}, handle::kNone},
    };
    // The third circle's first corner is (100, 50 + 80). The second circle's arrow runs from 135
    // to 165 at height 105, so 150 lies on its body and 165 is its end.
    for (const auto& c : cases) {
        EXPECT_EQ(spines->hitTest(image.get(), c.point, 0, -1), c.code) << c.point.x << "," << c.point.y;
    }

    // A body drag of the first circle moves it and its arrow.
    ASSERT_TRUE(spines->beginDrag(image.get(), {115, 65}, makeHandleCode(handle::kBody, 0)));
    // Beginning a drag makes the dragged circle the current one and takes the choice from the
    // third.
    EXPECT_EQ(spines->getCurrent(), 0);
    EXPECT_TRUE(spines->getCircles()[0]->isChosen());
    EXPECT_FALSE(spines->getCircles()[2]->isChosen());
    spines->drag(image.get(), {215, 75});
    // The drag moves by (100, 10). The end comes at the same point as the last step and the box
    // has moved only once, so the shift counts from the press and does not add up.
    EXPECT_TRUE(spines->endDrag(image.get(), {215, 75}));
    EXPECT_EQ(spines->getCircles()[0]->getStoredRect(), gfx::Rect(200, 60, 230, 90));
    EXPECT_EQ(spines->getCircles()[0]->getArrow()->getSegment(), LineSegment(235, 75, 265, 75));
    EXPECT_EQ(spines->getCircles()[1]->getStoredRect(), gfx::Rect(100, 90, 130, 120));

    // Only the current circle's outline shows, dashed; every arrow shows.
    kytest::RecordingDc dc;
    spines->draw(false, &dc, image.get(), nullptr, 0, false, 1, -1);
    int labels = 0;
    for (const auto& call : dc.calls) {
        labels += call.text == "C1" || call.text == "C2" || call.text == "C3" ? 1 : 0;
    }
    // A lower bound, since a caption may be drawn by more than one call.
    EXPECT_GE(labels, 3);
    int dashedEllipses = 0;
    // An outline is recognised by the bounds of its stroked path: the moved first circle's box has
    // to appear, and the second circle's box must not.
    for (const auto& call : dc.callsOf("strokePath")) {
        const gfx::Rect box = kytest::RecordingDc::boundsOf(call.path);
        dashedEllipses += box == gfx::Rect(200, 60, 230, 90) ? 1 : 0;
        EXPECT_NE(box, gfx::Rect(100, 90, 130, 120));
    }
    EXPECT_GE(dashedEllipses, 1);
    // Switching the state off clears the choice on each circle but keeps the current index, so
    // switching it on again chooses the first circle.
    spines->setState(false);
    for (const auto& circle : spines->getCircles()) {
        EXPECT_FALSE(circle->isChosen());
    }
    spines->setState(true);
    EXPECT_TRUE(spines->getCircles()[0]->isChosen());

    // Edits of the whole chain change nothing.
    const std::string before = savedText(*spines);
    // The call reports success although nothing moves, and no area holds the chain, not even the
    // whole image. The saved text proves that nothing changed.
    EXPECT_TRUE(spines->transform(45, 10, 10));
    EXPECT_FALSE(spines->isInside({0, 0, 1000, 1000}));
    EXPECT_EQ(savedText(*spines), before);
}

TEST(AntSpines2, SaveLoadAndCloneKeepTheChain) {
    util::loadMessageTable("en");
    auto image = imageWithSpacing(0.5);
    // A diameter of 25 differs from the 20 that loadedFrom passes to the constructor, so the
    // reloaded chain can only have it from the file. T11 is label 17.
    auto spines = chain("T11", "Top", 25);
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    ASSERT_EQ(addCircle(*spines, image.get()), 1);
    ASSERT_TRUE(endEarly(*spines, image.get()));
    const std::string once = savedText(*spines);
    EXPECT_NE(once.find("DIRECTION=Top\nSTART_LABEL=17\nARROW=0\nDIAMETER=25\nARROWLENGTH="),
              std::string::npos)
        << once;
    // Circles are numbered from 1 in the file, while hit codes and getCurrent count from 0.
    EXPECT_NE(once.find("LABEL:1=T11\nRECT:1=100,50,130,80\n"), std::string::npos) << once;

    // loadedFrom writes its own section header, so the saved one is cut off first.
    auto read = loadedFrom(once.substr(std::string("[ANT:1]\n").size()));
    EXPECT_EQ(savedText(*read), once);
    EXPECT_EQ(captions(*read), captions(*spines));
    for (const auto& circle : read->getCircles()) {
        EXPECT_EQ(circle->getArrow()->getCaption(), circle->getCaption());
        // loadedFrom sets no colour, so the yellow has to come out of the saved keys.
        EXPECT_EQ(circle->getColor(), gfx::makeRgb(255, 255, 0));
    }
    auto cloned = spines->clone();
    EXPECT_EQ(savedText(*cloned), once);
    // The cast to a reference throws if the clone is of another type, which fails the test.
    EXPECT_EQ(dynamic_cast<AntSpines2&>(*cloned).getCircles()[0]->getArrow()->getSegment(),
              spines->getCircles()[0]->getArrow()->getSegment());
}

TEST(AntSpines2, PatientPositionsAreNumpysPlanePoints) {
    util::loadMessageTable("en");
    kytest::TempDir dir;
    // The two pixel spacings differ, 0.6 between rows and 0.4 between columns, so swapping them
    // would move the expected point.
    const std::string dump = "(0008,0060) CS [CT]\n(0020,0032) DS [-120.5\\-80.25\\33]\n"
                             "(0020,0037) DS [0.8\\0.6\\0\\0\\0.6\\0.8]\n(0028,0010) US 512\n"
                             "(0028,0011) US 512\n(0028,0030) DS [0.6\\0.4]\n";
    ASSERT_TRUE(dicomfix::makeFromDump(dir, dump, "plane.dcm"));
    // This image has spacing but neither position nor orientation, so it has no plane, and the
    // circle's position is expected to be zero.
    ASSERT_TRUE(dicomfix::makeFromDump(dir, "(0008,0060) CS [CT]\n(0028,0030) DS [0.6\\0.4]\n", "flat.dcm"));

    const struct {
        const char* file;
        double zoom;
        gfx::Point press;
        gfx::Point release;
    } cases[] = {
        {"plane.dcm", 1.0, {100, 50}, {160, 110}},
        {"plane.dcm", 2.0, {300, 41}, {337, 78}},
        {"plane.dcm", 1.0, {7, 9}, {7, 9}},
        {"flat.dcm", 1.0, {100, 50}, {160, 110}},
    };
    std::ostringstream input;
    std::vector<dPoint> positions;
    for (const auto& c : cases) {
        // Declared before the image that refers to it, so it is destroyed after the image.
        const DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
        ASSERT_TRUE(file->open(dir.file(c.file), false, nullptr, nullptr, nullptr));
        ImageInfo image(nullptr, false, 0);
        ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
        imagerec::setDicom(image, file.get());
        image.setHeaderMode(ImageInfo::kFileHeaderMode);
        image.setStoredSize(512, 512);
        image.setZoom(0, c.zoom, true);
        auto spines = chain("C1", "Bottom");
        spines->beginCreate(&image, c.press, 0, 0);
        spines->dragCreate(&image, c.release, 0);
        ASSERT_EQ(spines->endCreateStep(&image, c.release, 0), 1);
        const AntSpine2& circle = *spines->getCircles()[0];
        const gfx::Rect r = circle.getStoredRect();
        positions.push_back(circle.getPatientPosition());

        // The script gets the box the circle really has, so clicks need no box worked out by hand.
        // For 100,50,160,110 at zoom 1 the middle is (130, 80), which is 52 mm along the row and
        // 48 mm along the column, giving (-78.9, -20.25, 71.4).
        input << c.file << ' ' << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << ' ' << c.zoom
              << '\n';
    }
    // The DICOM plane: origin + column × spacing between columns along the row direction +
    // row × spacing between rows along the column direction, at the middle of the box.
    const auto expected = kytest::runPython(R"(import sys
import numpy as np
origin = np.array([-120.5, -80.25, 33.0])
row = np.array([0.8, 0.6, 0.0])
col = np.array([0.0, 0.6, 0.8])
between_rows, between_columns = 0.6, 0.4
for line in sys.stdin:
    name, *v = line.split()
    left, top, right, bottom, rate = map(float, v)
    if name != 'plane.dcm':
        print('0 0 0')
        continue
    a = (left + right) / 2 / rate * between_columns
    b = (top + bottom) / 2 / rate * between_rows
    p = origin + a * row + b * col
    print(' '.join(repr(float(x)) for x in p))
)",
                                            input.str());
    // Stops before the output is parsed and shows the script's own error text.
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    std::istringstream lines(expected.out);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // If the script printed too few lines, the values stay at 1 and cannot pass for the zeros
        // expected of the image without a plane.
        double x = 1, y = 1, z = 1;
        lines >> x >> y >> z;
        // The script prints its numbers with repr, which loses no digits, so the tolerance only
        // has to cover rounding in the two calculations.
        EXPECT_NEAR(positions[i].x, x, 1e-9) << i;
        EXPECT_NEAR(positions[i].y, y, 1e-9) << i;
        EXPECT_NEAR(positions[i].z, z, 1e-9) << i;
    }
}

} // namespace AntSpines2Test

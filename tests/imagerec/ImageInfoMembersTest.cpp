// The record's owned parts, LUTs, shutter, display state and DICOM reference through copy,
// clone, frames and clear; the split-aware frame search and the integer lists.

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "image/ImageShutter.h"
#include "image/OpacityData.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/TestAnnotationSets.h"

namespace {

using kytest::TestAnnotationSet;
using kytest::TestPerfusionRois;

class ImageMembersTest : public ::testing::Test {
protected:
    // Makes the test's annotation and region sets available to the records. It is declared before
    // the study, so it is destroyed after it.
    kytest::ScopedTestAnnotationSets sets;
    StudyInfo study{kSourceLocalDatabase};

    /// A record holding one of everything that copies must carry.
    std::unique_ptr<ImageInfo> fullRecord(SFDicomFile* file) {
        auto image = std::make_unique<ImageInfo>(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, "sop");
        image->setAttribute(ImageAttribute::WindowWidth, "400");
        SFElementSet set;
        set.setString(0x0018, 0x1600, "CS", "CIRCULAR");
        set.setString(0x0018, 0x1610, "IS", "5\\6");
        set.setString(0x0018, 0x1612, "IS", "7");
        // Three values: 4 entries, first mapped value 0, 8 bits an entry. The first must agree
        // with the length of the data below.
        const std::uint16_t descriptor[] = {4, 0, 8};
        const std::uint16_t data[] = {1, 2, 3, 4};
        SFElementSQ* voi = set.createSequence(0x0028, 0x3010);
        SFElementSet* item = voi->addItem();
        // Lengths are in bytes, not in values: 6 for the descriptor and 8 for the data.
        item->setValue(0x0028, 0x3002, "US", descriptor, sizeof descriptor);
        item->setValue(0x0028, 0x3006, "OW", data, sizeof data);
        // The qualified name calls the base class's copy on the file's elements. This comes before
        // setDicom, so the file already holds the shutter and the LUT when the record receives it.
        file->SFElementSet::copyFrom(set, false);
        imagerec::setDicom(*image, file);
        // The argument true creates the set. The cast is not checked: it relies on the fixture's
        // factory being the one installed, and would give null with another kind of set.
        dynamic_cast<TestAnnotationSet*>(image->getAnnotation(true))->add("line");
        dynamic_cast<TestPerfusionRois*>(image->getPerfusionROItation(true))->add("circle");
        image->setInvert(true);
        image->setRotation(90, true);
        return image;
    }
};

// The reference count tells who holds the file: 1 for hold, 2 with the source, 3 with the copy, 4
// with the header-only copy, 3 again after its clear and 1 once the records are gone. Parts a
// record owns are checked by differing addresses instead.
TEST_F(ImageMembersTest, CopiesOwnTheirPartsAndShareTheFile) {
    const DicomFileRef hold(std::make_unique<SFDicomFile>(nullptr));
    SFDicomFile* file = hold.get();
    {
        auto source = fullRecord(file);
        ASSERT_NE(source->getDisplayShutter(), nullptr);
        ASSERT_NE(source->getVoiLutList(), nullptr);
        EXPECT_EQ(file->getReferenceCount(), 2);

        ImageInfo copy(&study, false, 0);
        copy.copy(*source, false);
        EXPECT_EQ(file->getReferenceCount(), 3);
        EXPECT_EQ(copy.getDicom(), file);
        ASSERT_NE(copy.getDisplayShutter(), nullptr);
        EXPECT_NE(copy.getDisplayShutter(), source->getDisplayShutter());
        ASSERT_NE(copy.getVoiLutList(), nullptr);
        EXPECT_NE(copy.getVoiLutList(), source->getVoiLutList());
        EXPECT_NE(copy.getVoiLutControl(), nullptr);
        ASSERT_NE(copy.getAnnotation(false), nullptr);
        EXPECT_EQ(dynamic_cast<TestAnnotationSet*>(copy.getAnnotation(false))->typeNames(),
                  std::vector<std::string>{"line"});
        EXPECT_EQ(dynamic_cast<TestPerfusionRois*>(copy.getPerfusionROItation(false))->typeNames(),
                  std::vector<std::string>{"circle"});
        EXPECT_TRUE(copy.isInverted());
        EXPECT_EQ(copy.getRotation(), 90);
        EXPECT_TRUE(copy.isMirrored());

        // A header-only copy takes neither annotations, shutter nor view state; the LUTs and the
        // window do go with it.
        ImageInfo header(&study, false, 0);
        header.copy(*source, true);
        EXPECT_EQ(header.getAnnotation(false), nullptr);
        EXPECT_EQ(header.getDisplayShutter(), nullptr);
        EXPECT_EQ(header.getRotation(), 0);
        EXPECT_NE(header.getVoiLutList(), nullptr);
        // Inversion travels with the header-only copy although rotation does not: the source has
        // 90 degrees and this record 0.
        EXPECT_TRUE(header.isInverted());
        EXPECT_EQ(file->getReferenceCount(), 4);

        header.clear();
        EXPECT_EQ(file->getReferenceCount(), 3);
        EXPECT_EQ(header.getVoiLutList(), nullptr);
        EXPECT_EQ(header.getChosenVoiLut(), -2);
        EXPECT_EQ(header.getAttribute(ImageAttribute::SopInstanceUid), "");
    }
    // The block has ended the source and both copies, so the one reference left is that of hold.
    EXPECT_EQ(file->getReferenceCount(), 1);
    // The live counters show a set that was leaked, or deleted twice, by the copies.
    EXPECT_EQ(TestAnnotationSet::live, 0);
    EXPECT_EQ(TestPerfusionRois::live, 0);
}

TEST_F(ImageMembersTest, ClearDetachesAnnotationsBeforeDeletingThem) {
    ImageInfo image(&study, false, 0);
    ASSERT_EQ(image.getAnnotation(false), nullptr);
    auto* set = dynamic_cast<TestAnnotationSet*>(image.getAnnotation(true));
    ASSERT_NE(set, nullptr);
    // A second call with true returns the existing set and does not replace it, so callers may
    // pass true repeatedly without losing annotations.
    EXPECT_EQ(image.getAnnotation(true), set);
    EXPECT_EQ(TestAnnotationSet::live, 1);
    // The pointer set dangles from here on, so the checks go through the record and the live
    // counter.
    image.clear();
    EXPECT_EQ(image.getAnnotation(false), nullptr);
    EXPECT_EQ(TestAnnotationSet::live, 0);
}

TEST_F(ImageMembersTest, WithoutAnAnnotationLibraryNoSetIsMade) {
    // The installed factory is shared state outside the record, so this affects records made
    // earlier as well as the one below.
    AnnotationSetFactory::install(nullptr);
    ImageInfo image(&study, false, 0);
    EXPECT_EQ(image.getAnnotation(true), nullptr);
    EXPECT_EQ(image.getPerfusionROItation(true), nullptr);
    // Puts the fixture's factory back. The checks above are EXPECT and not ASSERT, so a failing
    // one does not return before this line.
    AnnotationSetFactory::install(&sets);
}

TEST_F(ImageMembersTest, CloneAndFramesCarryLinkedImagesByOwnership) {
    auto* linked = new ImageInfo(&study, false, 0);
    linked->setAttribute(ImageAttribute::SopInstanceUid, "partner");
    {
        ImageInfo image(&study, false, 0);
        // False leaves the ownership with the test, which is why it deletes the linked image
        // itself at the end.
        image.setLinkedImage(linked, false);
        image.addFrame(image.createFrame(1));
        std::unique_ptr<ImageInfo> clone(image.clone(false));
        ASSERT_NE(clone->getLinkedImage(), nullptr);
        // The clone gets a linked image of its own even though the original does not own its
        // partner; the two share no pointer.
        EXPECT_NE(clone->getLinkedImage(), linked);
        EXPECT_EQ(clone->getLinkedImage()->getAttribute(ImageAttribute::SopInstanceUid), "partner");
        ASSERT_EQ(clone->getFrames().size(), 1u);
        // Cloned frames must point to the clone. Still pointing to the original, they would dangle
        // once that record is gone.
        EXPECT_EQ(clone->getFrames()[0]->getParentImage(), clone.get());
        // A header-only clone takes neither the linked image nor the frames.
        std::unique_ptr<ImageInfo> bare(image.clone(true));
        EXPECT_EQ(bare->getLinkedImage(), nullptr);
        EXPECT_TRUE(bare->getFrames().empty());
    }
    // Not owned: the record's end leaves it alive (ASan would report a use after free here).
    EXPECT_EQ(linked->getAttribute(ImageAttribute::SopInstanceUid), "partner");
    delete linked;
}

TEST_F(ImageMembersTest, AddFrameHandsOverTheDisplayState) {
    ImageInfo image(&study, false, 0);
    image.setInvert(true);
    image.setThresholdEnabled(true);
    image.setColorMap(3);
    image.setPalette(4);
    image.setFilter(5);
    image.setRotation(-90, true);
    // Rotations are brought into the range from 0 up: -90 + 360 = 270.
    EXPECT_EQ(image.getRotation(), 270);
    auto* frame = new ImageInfo(&study, false, 0);
    // The frame takes over the state the record has at this moment, so the setters have to run
    // first. The test does not delete the frame afterwards.
    image.addFrame(frame);
    EXPECT_TRUE(frame->isInverted());
    EXPECT_TRUE(frame->isThresholdEnabled());
    EXPECT_EQ(frame->getColorMap(), 3);
    EXPECT_EQ(frame->getPalette(), 4);
    EXPECT_EQ(frame->getFilter(), 5);
    EXPECT_EQ(frame->getRotation(), 270);
    EXPECT_TRUE(frame->isMirrored());
    EXPECT_EQ(frame->getParentImage(), &image);

    // Setters reach the frames; a rotation reaches them through the synchronised view state.
    image.setInvert(false);
    EXPECT_FALSE(frame->isInverted());
    // Resets the mark, so that finding it set below can be put down to the rotation.
    frame->setChanged(false);
    // The record already stands at 270 and mirrored, so nothing changes and the result is false;
    // the next call differs in the angle and returns true.
    EXPECT_FALSE(image.setRotation(270, true));
    EXPECT_TRUE(image.setRotation(180, true));
    EXPECT_EQ(frame->getRotation(), 180);
    EXPECT_TRUE(frame->isChanged());
    // The change is marked on the frame and not on the record that was turned, so code looking for
    // changes has to look at the frames.
    EXPECT_FALSE(image.isChanged());
}

TEST_F(ImageMembersTest, ResetGivesANewAsyncHolder) {
    ImageInfo image(&study, false, 0);
    ImageInfo::AsyncTasks* tasks = image.getAsyncTasks();
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->getOwner(), &image);
    tasks->setFlags(7);
    tasks->clearWindowFlags();
    // 7 is binary 111 and 4 is 100: the window flags are the two lowest bits, and the third
    // survives.
    EXPECT_EQ(tasks->getFlags(), 4u);
    image.reset();
    // The holder is fetched again, since the pointer taken before the reset must not be relied on.
    EXPECT_EQ(image.getAsyncTasks()->getFlags(), 0u);
    EXPECT_DOUBLE_EQ(image.getWindowWidth(), 256.0);
    EXPECT_DOUBLE_EQ(image.getPositionTolerance(), 0.001);
}

TEST_F(ImageMembersTest, SplitAwareFrameSearch) {
    auto* whole = new SeriesInfo(&study, false);
    whole->setValue(SeriesColumn::SeriesIuid, "s1");
    whole->setValue(SeriesColumn::SeriesNumber, "12");
    auto* part = new SeriesInfo(&study, false);
    part->setValue(SeriesColumn::SeriesIuid, "s1");
    part->setValue(SeriesColumn::SeriesNumber, "12");
    // Both series keep the same UID; the part differs by its number 12.2 and part 2, which the
    // search below addresses as the key 12-2.
    part->renumber("12.2", 2);
    study.addChild(whole);
    study.addChild(part);
    for (SeriesInfo* series : {whole, part}) {
        for (int n = 0; n < 2; ++n) {
            auto* record = new ImageInfo(&study, false, 0);
            record->setAttribute(ImageAttribute::SopInstanceUid, "sop");
            record->setAttribute(ImageAttribute::SeriesInstanceUid, "s1");
            record->setAttribute(ImageAttribute::SeriesNumber, "12");
            record->setAttribute(ImageAttribute::FrameNumber, std::to_string(n));
            // The records of the two series agree in SOP UID, series UID, series number and frame
            // numbers. This value is what tells them apart, so a search that ignored it could
            // return a frame from the wrong series.
            record->setSplitPart(series == part ? 2 : 0);
            series->addImage(record);
        }
    }
    // The indexes follow the order of addChild: the whole series is 0 and the part 1. An unknown
    // UID gives -1.
    EXPECT_EQ(study.findSeriesIndexBySplitKey("s1", "12-2"), 1);
    EXPECT_EQ(study.findSeriesIndexBySplitKey("s1", "12"), 0);
    EXPECT_EQ(study.findSeriesIndexBySplitKey("s2", "12"), -1);
    ImageInfo* inPart = part->getImage(0);
    // From a record of the part the search stays in the part, and below, from the whole series, it
    // finds that series' own frame 1.
    EXPECT_EQ(inPart->findFrame(1, true), part->getImage(1));
    EXPECT_EQ(inPart->findFrame(1, false), nullptr); // key 12-2 is no series number
    ImageInfo* inWhole = whole->getImage(0);
    EXPECT_EQ(inWhole->findFrame(1, true), whole->getImage(1));
}

TEST(ParseIntListTest, PiecesAreWholeIntegers) {
    struct Case {
        const char* text;
        // The largest number of values to store. Four pieces with a count of 2 store 1 and 2 and
        // ignore the rest; one piece with a count of 3 stores a single value.
        int count;
        std::vector<int> values;
        // A piece that is not entirely an integer throws: an empty one as in "1,,2", and also
        // "12a", which is not cut down to 12. Blanks around a piece and a leading plus are
        // accepted.
        bool throws;
    } cases[] = {
        {"1,2,3", 3, {1, 2, 3}, false}, {" 4 , -5 ,+6", 3, {4, -5, 6}, false},
        {"1,2,3,4", 2, {1, 2}, false},  {"7", 3, {7}, false},
        {"1,x", 2, {}, true},           {"1,,2", 3, {}, true},
        {"12a", 1, {}, true},
    };
    for (const Case& c : cases) {
        // One slot more than the largest count in the table; a row with a higher count than 4
        // needs a larger array.
        int values[4] = {0, 0, 0, 0};
        if (c.throws) {
            EXPECT_THROW(parseIntList(c.text, ",", values, c.count), boost::bad_lexical_cast) << c.text;
            continue;
        }
        const int stored = parseIntList(c.text, ",", values, c.count);
        // The result is the number of values stored, so just that many are compared and the
        // untouched zeros are left out.
        EXPECT_EQ(std::vector<int>(values, values + stored), c.values) << c.text;
    }
}

} // namespace

/*
 * Tests the image record as a whole: attribute storage and the header fed from it, overrides,
 * copying, frames, linked images, sort keys, locking and pixel ownership. Text set on a record
 * goes both to its attribute list and to a parsed header, and queries then answer from the active
 * header, which may instead come from a file. Copies come in several depths, so many tests check
 * what a copy takes, what it leaves out and what it still shares with its source. Two tests touch
 * more than their own records: one installs class rules globally, another starts a second thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "image/ZubImage.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// The image keeps a pointer to the study, so the study is declared first and destroyed last.
class ImageTest : public ::testing::Test {
protected:
    StudyInfo study{kSourceImageServer};
    ImageInfo image{&study, false, 0};
};

TEST_F(ImageTest, AttributesDropTrailingBlanksButTheHeaderSeesThemWhole) {
    // Reading an attribute that was never set gives empty text and does not create a header.
    EXPECT_EQ(image.getAttribute(5), "");
    EXPECT_EQ(image.getAttributeHeader(), nullptr);
    image.setAttribute(ImageAttribute::ImageComments, "word  ");
    EXPECT_EQ(image.getAttribute(22), "word");
    // The header is given the text before the trailing blanks are cut, so it holds them while
    // getAttribute does not.
    image.setAttribute(ImageAttribute::SliceThickness, "2.5  ");
    EXPECT_EQ(image.getAttributeHeader()->sliceThickness, "2.5  ");
    image.setAttribute(ImageAttribute::ImageComments, "   ");
    EXPECT_EQ(image.getAttribute(22), "");
    // Empty text clears the stored attribute and also the header's validity flag.
    image.setAttribute(ImageAttribute::SliceThickness, "");
    EXPECT_EQ(image.getAttribute(18), "");
    EXPECT_FALSE(image.getAttributeHeader()->sliceThicknessValid);
    image.setAttribute(ImageAttribute::FrameNumber, "3");
    EXPECT_EQ(image.getFrameNumber(), 3);
    // Unlike the thickness above, empty text here leaves the parsed frame number at 3.
    image.setAttribute(ImageAttribute::FrameNumber, "");
    EXPECT_EQ(image.getFrameNumber(), 3);
    image.setAttribute(ImageAttribute::SliceLocation, "10");
    // Once the override is on, a new slice location is not taken over and the attribute stays at
    // 10. The thickness counts as present although its attribute was emptied above.
    image.setSliceOverride(true, 1.0, 2.0);
    image.setAttribute(ImageAttribute::SliceLocation, "20");
    EXPECT_EQ(image.getAttribute(17), "10");
    EXPECT_TRUE(image.hasSliceThickness());
}

TEST_F(ImageTest, SeriesKeyAndUidOverrides) {
    image.setAttribute(ImageAttribute::SeriesNumber, "12");
    image.setAttribute(ImageAttribute::SopInstanceUid, "sop");
    image.setAttribute(ImageAttribute::SeriesInstanceUid, "series");
    EXPECT_EQ(image.getSeriesKey(), "12");
    // The split part is appended to the series number, so parts of one series get different keys.
    image.setSplitPart(2);
    EXPECT_EQ(image.getSeriesKey(), "12-2");
    // The value D is special: the plain call still returns the attribute's UID, and only the call
    // with true shows D. Any other text, as below, replaces the UID in the plain call.
    image.setSopInstanceUIDOverride("D");
    EXPECT_EQ(image.getSopInstanceUID(), "sop");
    EXPECT_EQ(image.getSopInstanceUID(true), "D");
    image.setSopInstanceUIDOverride("other");
    EXPECT_EQ(image.getSopInstanceUID(), "other");
    // A single dash does not act as a UID: even the call with true returns the one from the
    // attributes.
    image.setSeriesUIDOverride("-");
    EXPECT_EQ(image.getSeriesInstanceUID(true), "series");
    image.setSeriesUIDOverride("x");
    EXPECT_EQ(image.getSeriesInstanceUID(), "x");
    // After null the call with true returns empty text, not the attribute's UID, so a caller can
    // tell that no override is set.
    image.setSeriesUIDOverride(nullptr);
    EXPECT_EQ(image.getSeriesInstanceUID(true), "");
}

TEST_F(ImageTest, CopyReplacesHeadersAndKeepsFrameIdentity) {
    ImageInfo source(&study, false, 0);
    image.setAttribute(ImageAttribute::WindowWidth, "400");
    ASSERT_NE(image.getAttributeHeader(), nullptr);
    // Copying from a record without a header removes the target's header too; the old window must
    // not survive.
    image.copy(source, false);
    EXPECT_EQ(image.getAttributeHeader(), nullptr);
    source.setAttribute(ImageAttribute::SopInstanceUid, "sop");
    source.setAttribute(ImageAttribute::FrameNumber, "2");
    source.addFrame(source.createFrame(5));
    // A header-only clone keeps the record's own frame number but takes none of its frames.
    std::unique_ptr<ImageInfo> clone(source.clone(true));
    EXPECT_EQ(clone->getFrameNumber(), 2);
    EXPECT_TRUE(clone->getFrames().empty());
    std::unique_ptr<ImageInfo> full(source.clone(false));
    ASSERT_EQ(full->getFrames().size(), 1u);
    EXPECT_EQ(full->getFrames()[0]->getAttribute(4), "5");
    EXPECT_EQ(full->getFrames()[0]->getFrameNumber(), 5);
    // The copied frame must point to the clone; a pointer to the source would dangle once the
    // source is deleted.
    EXPECT_EQ(full->getFrames()[0]->getParentImage(), full.get());
}

TEST_F(ImageTest, CopyTakesTheDisplayStateAndOnlyAFullCopyTheViewAndTiles) {
    ImageInfo source(&study, false, 0);
    source.setWindow(400, 40, true);
    source.setInvert(true);
    source.setThresholdEnabled(true);
    source.setColorMap(2);
    source.setPalette(3);
    source.setFilter(1);
    source.setRotation(90, true);
    source.setViewBox(300, 200);
    source.setTileLayout(2);
    source.setTileOffsets(4, 6);

    // Both depths take the window, inversion, threshold, colour map, palette and filter. Rotation,
    // mirroring, view box and tiles belong to the view and come only with a full copy; otherwise
    // they keep the defaults of a new record.
    for (const bool headerOnly : {false, true}) {
        SCOPED_TRACE(headerOnly);
        ImageInfo copy(&study, false, 0);
        copy.copy(source, headerOnly);
        EXPECT_EQ(copy.getWindowSource(), ImageInfo::kWindowExplicit);
        EXPECT_EQ(copy.getWindowWidth(), 400);
        EXPECT_EQ(copy.getWindowCenter(), 40);
        EXPECT_TRUE(copy.isInverted());
        EXPECT_TRUE(copy.isThresholdEnabled());
        EXPECT_EQ(copy.getColorMap(), 2);
        EXPECT_EQ(copy.getPalette(), 3);
        EXPECT_EQ(copy.getFilter(), 1);
        EXPECT_EQ(copy.getRotation(), headerOnly ? 0 : 90);
        EXPECT_EQ(copy.isMirrored(), !headerOnly);
        EXPECT_EQ(copy.getViewBoxWidth(), headerOnly ? 0 : 300);
        EXPECT_EQ(copy.getTileLayout(), headerOnly ? 0 : 2);
        // The along offset is the second argument of setTileOffsets, hence 6 and not 4.
        EXPECT_EQ(copy.getTileOffsetAlong(), headerOnly ? 0 : 6);
    }
    // The copy is a value of its own: changing it leaves the source as it was.
    ImageInfo copy(&study, false, 0);
    copy.copy(source, false);
    copy.setWindow(10, 5, true);
    copy.setRotation(180, false);
    EXPECT_EQ(source.getWindowWidth(), 400);
    EXPECT_EQ(source.getRotation(), 90);
}

TEST_F(ImageTest, CreateFrameNumbersTheCopy) {
    image.setAttribute(ImageAttribute::SopInstanceUid, "sop");
    // The frame is a copy with its number in both places, the attribute text and the parsed value.
    // It has the same owner study, but the caller must delete it.
    std::unique_ptr<ImageInfo> frame(image.createFrame(2));
    EXPECT_EQ(frame->getAttribute(4), "2");
    EXPECT_EQ(frame->getFrameNumber(), 2);
    EXPECT_EQ(frame->getAttribute(0), "sop");
    EXPECT_EQ(frame->getOwner(), &study);
}

TEST_F(ImageTest, LinkedImageLivesOnUnlessOwned) {
    // This record lives on the stack, so a holder that deleted it would corrupt memory. Passing
    // false tells the holder to leave it alone.
    ImageInfo linked(&study, false, 0);
    linked.setAttribute(ImageAttribute::SopInstanceUid, "alive");
    {
        auto* holder = new ImageInfo(&study, false, 0);
        holder->setLinkedImage(&linked, false);
        delete holder;
    }
    EXPECT_EQ(linked.getAttribute(0), "alive");
    image.setLinkedImage(new ImageInfo(&study, false, 0), true);
    // Taking the linked image clears the holder's pointer and hands ownership to the caller, so it
    // is deleted once.
    std::unique_ptr<ImageInfo> taken(image.takeLinkedImage());
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(image.getLinkedImage(), nullptr);
}

TEST_F(ImageTest, FrameCounts) {
    struct Case {
        const char* modality;
        const char* frames;
        int movie;
        int declared;
    };
    // The movie count is at least 1 and stays 1 for CT even with 12 frames declared. The declared
    // count keeps a plain 0. Text that is not a number throughout, such as 12a, counts as 1 and
    // not as 12, while a leading plus sign is accepted.
    for (const Case& c : {Case{"US", "12", 12, 12}, Case{"US", "0", 1, 0}, Case{"US", "12a", 1, 1},
                          Case{"US", "", 1, 1}, Case{"CT", "12", 1, 12}, Case{"XA", "+3", 3, 3}}) {
        image.setAttribute(ImageAttribute::Modality, c.modality);
        image.setAttribute(ImageAttribute::NumberOfFrames, c.frames);
        EXPECT_EQ(image.getMovieFrameCount(), c.movie) << c.modality << " " << c.frames;
        EXPECT_EQ(image.getNumberOfFrames(), c.declared) << c.modality << " " << c.frames;
    }
}

TEST_F(ImageTest, SliceSortAttributeByKind) {
    EXPECT_EQ(image.getSliceSortAttribute(0), -1); // no header
    image.setAttribute(ImageAttribute::SliceLocation, "12.5");
    // With only a slice location, kinds 0, 1 and 2 all sort by attribute 17.
    EXPECT_EQ(image.getSliceSortAttribute(0), 17);
    EXPECT_EQ(image.getSliceSortAttribute(1), 17);
    EXPECT_EQ(image.getSliceSortAttribute(2), 17);
    // Once they are present, kind 1 prefers the position (21) and kind 2 the time (16) over the
    // location.
    image.setAttribute(ImageAttribute::ImagePosition, "1\\2\\3");
    image.setAttribute(ImageAttribute::ImageTime, "101010");
    EXPECT_EQ(image.getSliceSortAttribute(1), 21);
    EXPECT_EQ(image.getSliceSortAttribute(2), 16);
    EXPECT_EQ(image.getSliceSortAttribute(3), 0);
    // An unknown kind gives -1, the same answer as a record without a header.
    EXPECT_EQ(image.getSliceSortAttribute(4), -1);
    // For breast images the sort attribute is -1 although location, position and time are all
    // still set.
    image.setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.1.2"); // digital mammography
    EXPECT_EQ(image.getSliceSortAttribute(3), -1);
    image.setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.13.1.3"); // breast tomosynthesis
    EXPECT_EQ(image.getSliceSortAttribute(0), -1);
    // Secondary capture is a family of class UIDs; this multi-frame member has to count as well.
    image.setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.7.2");
    EXPECT_TRUE(image.isSecondaryCapture());
}

TEST_F(ImageTest, SiteRulesReplaceTheDefaults) {
    struct EveryImageIsMammography : ImageClassRules {
        bool isMammographyImage(const ImageInfo&) const override { return true; }
    } rules;
    image.setAttribute(ImageAttribute::SliceLocation, "1");
    // The rules are installed for the whole process and live on this test's stack, so they must be
    // removed before it returns. The check in between is an EXPECT, because a failing ASSERT would
    // leave early and skip the removal.
    ImageClassRules::install(&rules);
    EXPECT_EQ(image.getSliceSortAttribute(0), -1);
    // Null brings the default rules back, and the slice location is used for sorting again.
    ImageClassRules::install(nullptr);
    EXPECT_EQ(image.getSliceSortAttribute(0), 17);
    EXPECT_FALSE(isMovieImage(nullptr));
}

TEST_F(ImageTest, ActiveHeaderFollowsTheMode) {
    image.setAttribute(ImageAttribute::CompressionCode, "2");
    EXPECT_EQ(image.getCompressionType(), 2);
    EXPECT_EQ(image.getHeaderSource(), ImageHeader::kFromAttributes);
    auto file = std::make_unique<ImageHeader>();
    // Only the file header has a slice location, so hasSliceLocation shows which of the two
    // headers is answering.
    file->sliceLocationValid = true;
    // Without any mode being set, a file header takes over from the attributes as soon as it is
    // present.
    image.setFileHeader(std::move(file));
    EXPECT_EQ(image.getHeaderSource(), ImageHeader::kFromDicomFile);
    EXPECT_TRUE(image.hasSliceLocation());
    image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    EXPECT_EQ(image.getHeaderSource(), ImageHeader::kFromAttributes);
    EXPECT_FALSE(image.hasSliceLocation());
    image.discardFileHeader();
    EXPECT_EQ(image.getFileHeader(), nullptr);
    ImageInfo bare(&study, false, 0);
    // With no header at all the compression type is -1, which keeps it apart from the real type 0.
    EXPECT_EQ(bare.getCompressionType(), -1);
}

TEST_F(ImageTest, FindFrameSearchesTheOwnersSeries) {
    auto* series = new SeriesInfo(&study, false);
    // The series has the same UID and number as the records added below. A record reaches its
    // siblings through its owner study and this series, not through a direct link.
    series->setValue(0, "s1");
    series->setValue(1, "4");
    study.addChild(series);
    for (int n = 0; n < 3; ++n) {
        auto* record = new ImageInfo(&study, false, 0);
        record->setAttribute(ImageAttribute::SopInstanceUid, "sop");
        record->setAttribute(ImageAttribute::SeriesInstanceUid, "s1");
        record->setAttribute(ImageAttribute::SeriesNumber, "4");
        // All three records share one SOP instance UID and differ only in the frame number, from 0
        // to 2.
        record->setAttribute(ImageAttribute::FrameNumber, std::to_string(n));
        series->addImage(record);
    }
    ImageInfo* first = series->getImage(0);
    EXPECT_EQ(first->findFrame(0), first);
    EXPECT_EQ(first->findFrame(2), series->getImage(2));
    EXPECT_EQ(first->findFrame(7), nullptr);
    ImageInfoList frames(false);
    // Collecting from the first record finds all three frames, itself included.
    EXPECT_TRUE(first->collectInstanceFrames(frames));
    EXPECT_EQ(frames.size(), 3u);
    first->setSplitPart(1); // series key 4-1 names no series
    EXPECT_EQ(first->findFrame(2), nullptr);
}

TEST_F(ImageTest, LockerTriesWithoutWaiting) {
    std::promise<void> locked, release;
    // The lock is held on another thread, since the same locker may lock again without blocking,
    // as the end of this test shows.
    std::thread holder([&] {
        ImageInfoLocker locker(&image);
        locker.lock(true);
        locked.set_value();
        release.get_future().wait();
    });
    // Waits until the other thread really has the lock; otherwise the attempts below could succeed
    // by chance.
    locked.get_future().wait();
    ImageInfoLocker locker(&image);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(locker.lock(false));
    // A limited wait must also give up while the lock is held. The bound of two seconds is
    // generous, so a slow machine does not fail the test.
    EXPECT_FALSE(locker.lock(50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The holder waits for this signal, so it has to come before the join or both threads would
    // hang.
    release.set_value();
    holder.join();
    // The holder never unlocks explicitly: its locker gives up the lock on going out of scope,
    // before the join returns.
    EXPECT_TRUE(locker.lock(false));
    // Asking again on a locker that already has the lock succeeds at once instead of waiting for
    // itself.
    EXPECT_TRUE(locker.lock(true));
    locker.unlock();
    // A locker without an image never reports a lock, not even when told to wait.
    ImageInfoLocker none(nullptr);
    EXPECT_FALSE(none.lock(true));
}

} // namespace

namespace {

/// A 4 x 4 8-bit grey image whose pixels are 0..15.
std::unique_ptr<ZubImage> smallImage() {
    // Sixteen different values let the byte comparison in the copy test notice lost or misplaced
    // pixels.
    std::vector<std::uint8_t> pixels(16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i);
    return ZubImage::create(2, {4, 4}, 1, 8, 8, false, false, 0, 0, 1, pixels.data(), pixels.size(), nullptr,
                            8, nullptr, 0, true);
}

// Returns the address of the pixel storage, or null without an image. Equal addresses mean shared
// pixels; different ones mean separate storage.
const void* pixelsOf(const ImageInfo& record) {
    return record.getPixelImage() ? record.getPixelImage()->pixelBuffer()->getData() : nullptr;
}

} // namespace

TEST(ImageInfoPixels, CopiesCloneOrShareThePixelImagesOfRecordFramesAndLinkedImage) {
    ImageInfo source(nullptr, false, 0);
    source.setPixelImage(smallImage());
    auto* frame = new ImageInfo(nullptr, false, 0);
    frame->setPixelImage(smallImage());
    source.addFrame(frame);
    auto* linked = new ImageInfo(nullptr, false, 0);
    linked->setPixelImage(smallImage());
    source.setLinkedImage(linked, true);
    ASSERT_NE(pixelsOf(source), nullptr);

    // With false the copy gets its own pixels, with true it uses the source's. The same holds for
    // the frames and the linked image.
    for (const bool shared : {false, true}) {
        const ImageInfo copy(source, shared, 0);
        ASSERT_NE(copy.getPixelImage(), nullptr) << shared;
        EXPECT_EQ(pixelsOf(copy) == pixelsOf(source), shared) << "own storage unless shared";
        // The bytes must be equal in both modes; the addresses alone would not show that a clone
        // was filled.
        EXPECT_EQ(std::memcmp(pixelsOf(copy), pixelsOf(source), 16), 0);
        ASSERT_EQ(copy.getFrames().size(), 1u);
        EXPECT_EQ(pixelsOf(*copy.getFrames()[0]) == pixelsOf(*frame), shared);
        ASSERT_NE(copy.getLinkedImage(), nullptr);
        // The linked record itself is new in both modes; only its pixels may be shared.
        EXPECT_NE(copy.getLinkedImage(), linked);
        EXPECT_EQ(pixelsOf(*copy.getLinkedImage()) == pixelsOf(*linked), shared);
    }

    // clone(false) builds new records but shares their pixels, like the copy made with true above.
    std::unique_ptr<ImageInfo> clone(source.clone(false));
    EXPECT_EQ(pixelsOf(*clone), pixelsOf(source)) << "a clone shares the pixels";
    EXPECT_EQ(pixelsOf(*clone->getFrames()[0]), pixelsOf(*frame));
    std::unique_ptr<ImageInfo> bare(source.clone(true));
    EXPECT_EQ(bare->getFrames().size(), 0u);
    EXPECT_EQ(bare->getLinkedImage(), nullptr);
}

TEST(ImageInfoPixels, ReleaseImageDropsOnlyThePixels) {
    ImageInfo record(nullptr, false, 0);
    record.setAttribute(ImageAttribute::FrameNumber, "3");
    record.setPixelImage(smallImage());
    auto* frame = new ImageInfo(nullptr, false, 0);
    frame->setPixelImage(smallImage());
    record.addFrame(frame);
    // Set so that the release below has something to reset.
    record.setChanged(true);

    // With true only this record loses its pixels. The changed mark goes with them, while the
    // attributes stay.
    record.releaseImage(true);
    EXPECT_EQ(record.getPixelImage(), nullptr);
    EXPECT_NE(frame->getPixelImage(), nullptr) << "this-only keeps the frames' pixels";
    EXPECT_FALSE(record.isChanged());
    EXPECT_EQ(record.getAttribute(ImageAttribute::FrameNumber), "3");

    // Setting a pixel image drops the frames' pixels, so the record's own image has to be set
    // before those of its frames.
    record.setPixelImage(smallImage());
    EXPECT_EQ(frame->getPixelImage(), nullptr) << "a new pixel image releases the frames' too";
    EXPECT_NE(record.getPixelImage(), nullptr);
    record.clear();
    EXPECT_EQ(record.getPixelImage(), nullptr);
}

TEST(ImageInfoTest, UltrasoundClasses) {
    const struct {
        const char* sopClass;
        const char* modality;
        bool ultrasound;
    } cases[] = {{"1.2.840.10008.5.1.4.1.1.6.1", "", true},
                 {"1.2.840.10008.5.1.4.1.1.3.1", "XA", true},
                 {"1.2.840.10008.5.1.4.1.1.7", "US", true},
                 {"1.2.840.10008.5.1.4.1.1.7", "us", false},
                 {"1.2.840.10008.5.1.4.1.1.7.1", "US", false},
                 {"1.2.840.10008.5.1.4.1.1.6.2", "US", true},
                 {"", "US", false}};
    for (const auto& c : cases) {
        ImageInfo image(nullptr, false, 0);
        image.setAttribute(ImageAttribute::SopClassUid, c.sopClass);
        image.setAttribute(ImageAttribute::Modality, c.modality);
        EXPECT_EQ(image.isUltrasound(), c.ultrasound) << c.sopClass << " " << c.modality;
    }
}

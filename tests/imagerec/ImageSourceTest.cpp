// The process-wide image source and the built-in source of local DICOM files.

#include <gtest/gtest.h>

#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageSource.h"
#include "records/study/ImageInfo.h"
#include "support/DicomFixtures.h"

namespace {

/// A source that counts its calls and serves nothing: what a peer's source looks like.
class CountingSource : public ImageSource {
public:
    void loadImage(const ImageLoadRequest&) override { ++loads; }
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter*, const CTagDic&, ImageInfo&, int) override {
        return nullptr;
    }
    // True here and in retrieveFrames(), where the local source answers false, so the answer shows
    // which source is in force.
    bool isRetrieveFrame(const ImageInfo&) const override { return true; }
    bool retrieveFrames(ImageInfo&, LogWriter*) override { return true; }
    int loads = 0;
};

// Lies in the shared corpus, so the tests that load it first assert that the corpus was made.
std::string multiFramePath() {
    return dicomfix::corpus().dir.file("mf.dcm");
}

} // namespace

// The source is shared by the whole process, so the test has to end with the local one back in
// place; otherwise later code that asks for the current source would reach the counting one.
TEST(ImageSourceTest, InstallHandsBackThePreviousAndNullRestoresTheLocalSource) {
    // Holding the shared pointer keeps the built-in source alive after it is replaced, so the
    // identity check on install() compares live objects.
    std::shared_ptr<ImageSource> builtIn = ImageSource::current();
    ASSERT_NE(dynamic_cast<LocalImageSource*>(builtIn.get()), nullptr);
    ImageInfo image(nullptr, false, 0);
    EXPECT_FALSE(builtIn->isRetrieveFrame(image));
    EXPECT_FALSE(builtIn->retrieveFrames(image, nullptr));

    auto counting = std::make_shared<CountingSource>();
    EXPECT_EQ(ImageSource::install(counting), builtIn);
    // Goes through current() and not through the counting object, which proves that the installed
    // source is the one callers reach.
    ImageSource::current()->loadImage({.image = image, .dictionary = *dicomfix::dictionary()});
    EXPECT_EQ(counting->loads, 1);
    EXPECT_TRUE(ImageSource::current()->isRetrieveFrame(image));

    // Null is not stored as the source: it hands back the counting one and puts a local source in
    // its place. The check that follows looks at the type, not at whether it is the same object as
    // before.
    EXPECT_EQ(ImageSource::install(nullptr), counting);
    EXPECT_NE(dynamic_cast<LocalImageSource*>(ImageSource::current().get()), nullptr);
}

// A path that is missing and one that can't be opened both end in a ZubReadException, each with
// its own text.
TEST(ImageSourceTest, LocalLoadFailuresThrowTheirMessage) {
    ASSERT_TRUE(dicomfix::corpus().made);
    struct Case {
        const char* path;
        std::string text;
    } cases[] = {
        {"", "No existing file"},
        {"/nonexistent/x.dcm", "Cannot open the file: /nonexistent/x.dcm"},
    };
    LocalImageSource source;
    for (const Case& c : cases) {
        ImageInfo image(nullptr, false, 0);
        image.setDicomPath(c.path);
        try {
            source.loadImage({.image = image, .dictionary = *dicomfix::dictionary()});
            // Reached when loadImage() returns normally, which would otherwise let the case pass
            // without checking a message.
            ADD_FAILURE() << c.path << ": no exception";
        } catch (const ZubReadException& e) {
            // The expected text is a std::string, so characters are compared and not pointers.
            EXPECT_EQ(e.what(), c.text);
        }
        // A failed load must leave the record without a pixel image, not with a half-built one.
        EXPECT_FALSE(image.hasImage());
    }
}

TEST(ImageSourceTest, LocalLoadBuildsTheImageAndEachFrameFromOneFile) {
    ASSERT_TRUE(dicomfix::corpus().made);
    ImageInfo image(nullptr, false, 0);
    image.setDicomPath(multiFramePath());
    // The frames are added before the load, since loadImage() fills the frame records that the
    // image already lists.
    image.addFrame(image.createFrame(1));
    image.addFrame(image.createFrame(2));
    LocalImageSource source;
    source.loadImage({.image = image, .dictionary = *dicomfix::dictionary()});
    ASSERT_TRUE(image.hasImage());
    ASSERT_NE(image.getDicom(), nullptr);
    for (ImageInfo* frame : image.getFrames()) {
        ASSERT_TRUE(frame->hasImage());
        EXPECT_EQ(frame->getPixelImage()->width(), image.getPixelImage()->width());
        // Pointer equality: the frames share the parent's data set instead of each opening the
        // file again.
        EXPECT_EQ(frame->getDicom(), image.getDicom());
    }
    // Already loaded: a second call keeps the same pixel image.
    ZubImage* first = image.getPixelImage();
    // Comparing the pointer taken before this call shows that the pixels were neither decoded
    // again nor replaced, so pointers held by callers stay valid.
    source.loadImage({.image = image, .dictionary = *dicomfix::dictionary()});
    EXPECT_EQ(image.getPixelImage(), first);
}

TEST(ImageSourceTest, LocalFetchReadsTheWholeFileOrItsHeader) {
    ASSERT_TRUE(dicomfix::corpus().made);
    LocalImageSource source;
    ImageInfo image(nullptr, false, 0);
    // Unlike loadImage(), fetching reports a missing path or an unreadable file with a null result
    // and no exception.
    EXPECT_EQ(source.fetchImageDicomFile(nullptr, *dicomfix::dictionary(), image, 2), nullptr);
    image.setDicomPath("/nonexistent/x.dcm");
    EXPECT_EQ(source.fetchImageDicomFile(nullptr, *dicomfix::dictionary(), image, 2), nullptr);

    image.setDicomPath(multiFramePath());
    // The last argument selects how much is read: 2 gives the data set with its pixel data, 3 the
    // header.
    std::unique_ptr<SFDicomFile> whole =
        source.fetchImageDicomFile(nullptr, *dicomfix::dictionary(), image, 2);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->hasPixelData());
    EXPECT_GT(whole->getUShort(0x0028, 0x0010), 0);
    std::unique_ptr<SFDicomFile> header =
        source.fetchImageDicomFile(nullptr, *dicomfix::dictionary(), image, 3);
    ASSERT_NE(header, nullptr);
    // The row count must agree between the two reads, so the header read is usable for image
    // attributes.
    EXPECT_EQ(header->getUShort(0x0028, 0x0010), whole->getUShort(0x0028, 0x0010));
    // Handed to a record, the file lives as long as the record holds it.
    imagerec::setDicom(image, whole.release());
    // This call reports failure through its result and getLastError(), not by throwing as the
    // source does, hence the text added to the assertion.
    EXPECT_TRUE(imagerec::loadImage(image, nullptr, nullptr, 0)) << image.getLastError();
}

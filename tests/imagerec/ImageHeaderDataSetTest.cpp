// The file header read from data sets built in memory: the rescale and window rules, strict
// number reads, aspect, feet-first, orientation labels, and the frame timing and detector
// lookups whose indexes come from the file.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "records/image/ImageHeader.h"
#include "records/study/SeriesInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

// Builds small DICOM data sets in memory, has ImageHeader::readDataSet read one frame from them
// and compares the fields with values worked out by hand. Element rows go through dataSet() into a
// shared file, withBits() adds the binary bit depths, and read() serves the cases where one read
// of a text-only file is enough. The tables use a fresh header for each row, because a field that
// a read cannot fill keeps its earlier value. The frame time vector tests instead keep one file
// across several reads, since the summed times are cached in the file and not in the header.
struct Element {
    std::uint16_t group;
    std::uint16_t element;
    const char* vr;
    std::string text;
};

/// A data set of the given text elements, shared like a file read from disk.
DicomFileRef dataSet(const std::vector<Element>& elements) {
    DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
    for (const Element& e : elements)
        file->setString(e.group, e.element, e.vr, e.text);
    return file;
}

// The reference to the data set ends on return, so a test that changes the file, or reads it more
// than once, builds its own DicomFileRef and calls readDataSet itself.
ImageHeader read(const std::vector<Element>& elements, int frame = 0, bool rebuild = false) {
    DicomFileRef file = dataSet(elements);
    ImageHeader header;
    header.readDataSet(file.get(), frame, rebuild);
    return header;
}

// Bit depths are stored as binary US numbers, which the text-only Element rows do not carry. The
// handle is taken and returned by value so that the call can wrap dataSet() in one expression; the
// file it refers to is changed in place.
DicomFileRef withBits(DicomFileRef file, std::uint16_t allocated, std::uint16_t stored) {
    file->setUShort(0x0028, 0x0100, "US", allocated);
    file->setUShort(0x0028, 0x0101, "US", stored);
    return file;
}

// One row of the rescale table. expectOffset has the opposite sign of the intercept text: an
// intercept of -1024 is expected as an offset of 1024.
struct RescaleCase {
    const char* name;
    std::uint16_t bitsAllocated;
    std::uint16_t bitsStored;
    const char* studyUid;
    std::string slope;
    std::string intercept;
    double expectSlope;
    double expectOffset;
    double expectWidth;
    double expectCenter;
};

// A slope that is too small, negative or not a single number ends as 1, while the intercept is
// still judged on its own: slope "1\2" with intercept -1024 gives 1 and 1024. The 10-bit rule
// needs the UID root, 10 stored bits and a rescale that is not the identity. It then drops the
// offset to 0 and replaces the window 400/40 by 1023/511. With 8 bits allocated neither the
// rescale nor the rule applies.
TEST(ImageHeaderDataSetTest, RescaleAndTenBitWindowRules) {
    const char* root = "1.2.999.731246.4810.77";
    const RescaleCase cases[] = {
        {"tiny slope becomes 1", 16, 12, "2.25.7", "0.000005", "-1024", 1, 1024, 400, 40},
        {"two-valued slope fails, intercept stays", 16, 12, "2.25.7", "1\\2", "-1024", 1, 1024, 400, 40},
        {"negative slope becomes 1", 16, 12, "2.25.7", "-2", "5", 1, -5, 400, 40},
        {"bad intercept keeps 0", 16, 12, "2.25.7", "2", "abc", 2, 0, 400, 40},
        {"locale-free decimal", 16, 12, "2.25.7", "0.5", "-10.25", 0.5, 10.25, 400, 40},
        {"10-bit root, plain rescale keeps window", 16, 10, root, "1", "0", 1, 0, 400, 40},
        {"10-bit root with intercept gets 1023/511", 16, 10, root, "1", "-1024", 1, 0, 1023, 511},
        {"10-bit elsewhere keeps rescale", 16, 10, "2.25.7", "1", "-1024", 1, 1024, 400, 40},
        {"8-bit skips rescale and rule", 8, 10, root, "2", "-1024", 1, 0, 400, 40},
    };
    for (const RescaleCase& c : cases) {
        // The photometric interpretation is in lower case in every row, yet the rescale must still
        // be applied, so its comparison may not depend on case.
        DicomFileRef file = withBits(dataSet({{0x0028, 0x0004, "CS", "monochrome2"},
                                              {0x0020, 0x000D, "UI", c.studyUid},
                                              {0x0028, 0x1053, "DS", c.slope},
                                              {0x0028, 0x1052, "DS", c.intercept},
                                              {0x0028, 0x1050, "DS", "40"},
                                              {0x0028, 0x1051, "DS", "400"}}),
                                     c.bitsAllocated, c.bitsStored);
        ImageHeader header;
        header.readDataSet(file.get(), 0, false);
        EXPECT_DOUBLE_EQ(header.rescaleSlope, c.expectSlope) << c.name;
        EXPECT_DOUBLE_EQ(header.rescaleOffset, c.expectOffset) << c.name;
        EXPECT_DOUBLE_EQ(header.windowWidth, c.expectWidth) << c.name;
        EXPECT_DOUBLE_EQ(header.windowCenter, c.expectCenter) << c.name;
        EXPECT_TRUE(header.windowValid) << c.name;
        // The predicate looks at the UID root and the stored bits alone. It is therefore true for
        // the plain rescale row and the 8-bit row too, although their window stays 400/40; the
        // remaining conditions are the header reader's own.
        EXPECT_EQ(needsTenBitWindow(file.get()), c.bitsStored == 10 && std::string(c.studyUid) == root)
            << c.name;
    }
}

// With no window in the file, the smallest and largest pixel values supply one, and it must go
// through the rescale like any stored value.
TEST(ImageHeaderDataSetTest, PixelRangeWindowIsCarriedIntoModalityUnits) {
    DicomFileRef file = withBits(dataSet({{0x0028, 0x0004, "CS", "MONOCHROME1"},
                                          {0x0028, 0x1053, "DS", "2"},
                                          {0x0028, 0x1052, "DS", "-1024"}}),
                                 16, 12);
    file->setUShort(0x0028, 0x0106, "US", 100);
    file->setUShort(0x0028, 0x0107, "US", 900);
    ImageHeader header;
    // Set beforehand so that the read has to clear it; a default of false would prove nothing.
    header.windowZeroBased = true;
    header.readDataSet(file.get(), 0, false);
    // Stored 100..900 is modality -824..776.
    EXPECT_DOUBLE_EQ(header.windowWidth, 1600);
    // The width is the plain difference, 776 + 824 = 1600, with no extra 1 for an inclusive range,
    // and the centre is the midpoint, (-824 + 776) / 2 = -24.
    EXPECT_DOUBLE_EQ(header.windowCenter, -24);
    EXPECT_TRUE(header.windowValid);
    EXPECT_FALSE(header.windowZeroBased);

    // Without any window the old values stay and the window is not valid.
    ImageHeader none;
    // An arbitrary marker that must survive the read. Callers therefore have to check windowValid
    // before they use the width, as an old value may still be there.
    none.windowWidth = 7;
    DicomFileRef bare = withBits(dataSet({{0x0028, 0x0004, "CS", "MONOCHROME2"}}), 16, 12);
    none.readDataSet(bare.get(), 0, false);
    EXPECT_FALSE(none.windowValid);
    EXPECT_DOUBLE_EQ(none.windowWidth, 7);
}

// Pixel Spacing gives the row distance first, and both values are divided by the smaller one:
// 0.5\0.25 makes y = 0.5 / 0.25 = 2 and x = 1. Pixel Aspect Ratio is vertical\horizontal and is
// taken as it stands, so 4\3 is y = 4 and x = 3. An unreadable ratio falls back to 1:1, whereas
// 0:0 means that neither element was there.
TEST(ImageHeaderDataSetTest, AspectFromRatioAndSpacing) {
    struct Case {
        std::vector<Element> elements;
        double aspectX;
        double aspectY;
    } cases[] = {
        {{{0x0028, 0x0030, "DS", "0.5\\0.25"}}, 1, 2},
        {{{0x0028, 0x0030, "DS", "0.25\\0.5"}}, 2, 1},
        {{{0x0028, 0x0034, "IS", "4\\3"}}, 3, 4},
        {{{0x0028, 0x0034, "IS", "4\\x"}}, 1, 1},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageHeader header = read(c.elements);
        EXPECT_DOUBLE_EQ(header.aspectX, c.aspectX);
        EXPECT_DOUBLE_EQ(header.aspectY, c.aspectY);
    }
}

// Blanks around a number are accepted, but a unit after it or a second value rejects the whole
// text and leaves the location at 0. For the patient position, case does not matter and a leading
// FF is not enough: "ffs" and "FFDL" count as feet first, "FFX" does not.
TEST(ImageHeaderDataSetTest, StrictSliceLocationAndFeetFirst) {
    struct Case {
        std::vector<Element> elements;
        bool locationValid;
        double location;
        bool feetFirst;
    } cases[] = {
        {{{0x0020, 0x1041, "DS", " -12.5 "}, {0x0018, 0x5100, "CS", "ffs"}}, true, -12.5, true},
        {{{0x0020, 0x1041, "DS", "12.5mm"}, {0x0018, 0x5100, "CS", "HFS"}}, false, 0, false},
        {{{0x0020, 0x1041, "DS", "1\\2"}, {0x0018, 0x5100, "CS", "FFDL"}}, false, 0, true},
        {{{0x0018, 0x5100, "CS", "FFX"}}, false, 0, false},
    };
    for (const Case& c : cases) {
        const ImageHeader header = read(c.elements);
        EXPECT_EQ(header.sliceLocationValid, c.locationValid);
        EXPECT_DOUBLE_EQ(header.sliceLocation, c.location);
        EXPECT_EQ(header.feetFirst, c.feetFirst);
    }
    // With no Patient Position, the code meaning in the gantry relationship sequence decides. The
    // trailing blank in the text must not stop the match.
    DicomFileRef file = dataSet({});
    SFElementSQ* sequence = file->createSequence(0x0054, 0x0414);
    sequence->addItem()->setString(0x0008, 0x0104, "LO", "Feet-First ");
    ImageHeader header;
    header.readDataSet(file.get(), 0, false);
    EXPECT_TRUE(header.feetFirst);
}

// Codes come in opposite pairs: 1 and 2 are front and back, 3 and 4 right and left, 5 and 6 head
// and feet. The labels run top, bottom, left, right, so they are the opposite of the column code,
// the column code, the opposite of the row code and the row code. For the sagittal row, codes 2
// and 6 give 5, 6, 1, 2. In the oblique row the largest components tie, which pins down the choice
// between equal axes. In the last row Patient Orientation replaces both codes by its first
// letters, L and F, but the plane still follows the vectors.
TEST(ImageHeaderDataSetTest, OrientationGivesPlaneCodesAndEdgeLabels) {
    struct Case {
        const char* orientation;
        const char* patientOrientation;
        int plane;
        int rowCode;
        int columnCode;
        int labels[4];
    } cases[] = {
        {"1\\0\\0\\0\\1\\0", "", ImageHeader::kAxial, 4, 2, {1, 2, 3, 4}},
        {"0\\1\\0\\0\\0\\-1", "", ImageHeader::kSagittal, 2, 6, {5, 6, 1, 2}},
        {"1\\0\\0\\0\\0\\-1", "", ImageHeader::kCoronal, 4, 6, {5, 6, 3, 4}},
        {"0.7071\\0.7071\\0\\0\\0.7071\\-0.7071", "", ImageHeader::kSagittal, 4, 6, {5, 6, 3, 4}},
        {"1\\0\\0\\0\\1\\0", "LP\\FH", ImageHeader::kAxial, 4, 6, {5, 6, 3, 4}},
    };
    for (const Case& c : cases) {
        const ImageHeader header =
            read({{0x0020, 0x0037, "DS", c.orientation}, {0x0020, 0x0020, "CS", c.patientOrientation}});
        EXPECT_EQ(header.planeKind, c.plane) << c.orientation;
        EXPECT_EQ(header.rowCode, c.rowCode) << c.orientation;
        EXPECT_EQ(header.columnCode, c.columnCode) << c.orientation;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(header.edgeLabels[i], c.labels[i]) << c.orientation << " edge " << i;
    }
    // The normal is the row direction crossed with the column direction: (1,0,0) x (0,1,0) =
    // (0,0,1).
    const ImageHeader axial = read({{0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0"}});
    EXPECT_DOUBLE_EQ(axial.normal[2], 1);
}

// Frame times are running sums of the vector: 0, 40, 80. A frame outside the vector, such as 3 or
// -1, gets time and duration 0, yet frameTimeValid stays true, so the flag does not show that the
// frame exists. Frame 2 is read first, so the cache it fills must also answer the smaller frames
// that follow.
TEST(ImageHeaderDataSetTest, FrameTimeVectorIsCachedInTheFile) {
    DicomFileRef file = dataSet({{0x0018, 0x1065, "DS", "0\\40\\40"}});
    // Frame Increment Pointer in little-endian byte order: 18 00 65 10 is the tag (0018,1065),
    // Frame Time Vector. Without the pointer, the file would not say which element carries the
    // timing.
    file->setValue(0x0028, 0x0009, "AT", "\x18\x00\x65\x10", 4);
    struct Case {
        int frame;
        double time;
        double duration;
    } cases[] = {{2, 80, 40}, {0, 0, 0}, {1, 40, 40}, {3, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        ImageHeader header;
        header.readDataSet(file.get(), c.frame, false);
        EXPECT_TRUE(header.frameTimeValid);
        EXPECT_DOUBLE_EQ(header.frameTime, c.time) << c.frame;
        EXPECT_DOUBLE_EQ(header.frameDuration, c.duration) << c.frame;
    }
    // A second read uses the cache: changing the element no longer changes the answer.
    file->setString(0x0018, 0x1065, "DS", "0\\10\\10");
    // Computed afresh, frame 2 would now be 0 + 10 + 10 = 20. The expected 80 shows that an edit
    // of the vector after the first read has no effect on later reads.
    ImageHeader again;
    again.readDataSet(file.get(), 2, false);
    EXPECT_DOUBLE_EQ(again.frameTime, 80);
}

// Eight threads read the same file, each through its own header, so the caches inside the file are
// the shared state under test. Frame 3 is at 0 + 40 + 40 + 40 = 120 for every reader.
TEST(ImageHeaderDataSetTest, FrameTimeCachesFillOnceUnderConcurrentReaders) {
    DicomFileRef file = dataSet({{0x0018, 0x1065, "DS", "0\\40\\40\\40"}});
    file->setValue(0x0028, 0x0009, "AT", "\x18\x00\x65\x10", 4);
    std::vector<std::thread> readers;
    // Sized before the threads start, so the vector never reallocates and each thread writes its
    // own slot without a lock.
    std::vector<double> times(8);
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            ImageHeader header;
            header.readDataSet(file.get(), 3, false);
            times[static_cast<std::size_t>(t)] = header.frameTime;
        });
    for (auto& reader : readers)
        reader.join();
    for (double time : times)
        EXPECT_DOUBLE_EQ(time, 120);
    // One entry per vector value. A second fill appended to the first would leave 8 entries, even
    // if the times read above happened to be right.
    file->useFrameTimeCaches([](std::vector<double>& cumulative, std::vector<double>& increments) {
        EXPECT_EQ(cumulative.size(), 4u);
        EXPECT_EQ(increments.size(), 4u);
    });
}

// Frame Time is a constant step, so frame 3 lies at 3 * 25 = 75. With a Phase Vector, the pointer
// names (0054,0030), and each frame's phase number selects an item of the phase sequence, counted
// from 1.
TEST(ImageHeaderDataSetTest, FrameIncrementPointerAndPhaseIndexesAreChecked) {
    // Pointer of 6 bytes: one whole tag (Frame Time), the remainder ignored.
    DicomFileRef file = dataSet({{0x0018, 0x1063, "DS", "25"}});
    file->setValue(0x0028, 0x0009, "AT", "\x18\x00\x63\x10\x54\x00", 6);
    ImageHeader timed;
    timed.readDataSet(file.get(), 3, false);
    EXPECT_TRUE(timed.frameTimeValid);
    EXPECT_DOUBLE_EQ(timed.frameTime, 75);
    EXPECT_DOUBLE_EQ(timed.frameDuration, 25);

    // Phase Vector 1, 2, 5 (phase 5 has no item), 2.
    DicomFileRef gated = dataSet({});
    gated->setValue(0x0028, 0x0009, "AT", "\x54\x00\x30\x00", 4);
    const std::uint16_t phases[] = {1, 2, 5, 2};
    gated->setValue(0x0054, 0x0030, "US", phases, sizeof phases);
    SFElementSQ* info = gated->createSequence(0x0054, 0x0032);
    info->addItem()->setString(0x0018, 0x1242, "IS", "100");
    info->addItem()->setString(0x0018, 0x1242, "IS", "30");
    // A frame's time is the sum of the durations of the frames before it. Frame 3 is at 100 + 30 =
    // 130, because frame 2 names a phase without an item and adds nothing. That frame itself is
    // invalid, as are frames outside the vector, unlike with the Frame Time Vector.
    struct Case {
        int frame;
        bool valid;
        double time;
    } cases[] = {{0, true, 0}, {1, true, 100}, {2, false, 0}, {3, true, 130}, {4, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        ImageHeader header;
        header.readDataSet(gated.get(), c.frame, false);
        EXPECT_EQ(header.frameTimeValid, c.valid) << c.frame;
        EXPECT_DOUBLE_EQ(header.frameTime, c.time) << c.frame;
    }
}

// The vector holds item numbers from 1, so frame 1 of 1\2 uses the second item and gets x = 20. A
// number above the stated count, or beyond the items, falls back to the first item. A frame past
// the end of the vector uses no item and leaves x at 0, while a file without a vector uses the
// first item.
TEST(ImageHeaderDataSetTest, DetectorItemFollowsTheVectorWithinBounds) {
    struct Case {
        const char* vector;
        const char* count;
        int frame;
        double expectX; ///< position x of the detector item used, 0 when none
    } cases[] = {
        {"1\\2", "2", 1, 20}, {"1\\2", "2", 0, 10}, {"1\\7", "2", 1, 10},
        {"1\\2", "1", 1, 10}, {"1\\2", "2", 2, 0},  {"", "", 0, 10},
    };
    for (const Case& c : cases) {
        DicomFileRef file = dataSet({{0x0054, 0x0020, "US", ""}});
        // Removed again so that the row with an empty vector has no such element at all, which is
        // a different case from an element with no value.
        file->removeElement(0x0054, 0x0020);
        if (*c.vector) {
            std::vector<std::uint16_t> values;
            // Each character other than the backslash becomes one value, so the table can hold
            // single-digit numbers only.
            for (const char* p = c.vector; *p; ++p)
                if (*p != '\\')
                    values.push_back(static_cast<std::uint16_t>(*p - '0'));
            // The length is in bytes, two for each US value.
            file->setValue(0x0054, 0x0020, "US", values.data(),
                           static_cast<std::uint32_t>(2 * values.size()));
        }
        if (*c.count)
            file->setUShort(0x0054, 0x0021, "US", static_cast<std::uint16_t>(std::atoi(c.count)));
        SFElementSQ* detectors = file->createSequence(0x0054, 0x0022);
        detectors->addItem()->setString(0x0020, 0x0032, "DS", "10\\0\\0");
        detectors->addItem()->setString(0x0020, 0x0032, "DS", "20\\0\\0");
        ImageHeader header;
        header.readDataSet(file.get(), c.frame, false);
        EXPECT_DOUBLE_EQ(header.position[0], c.expectX) << c.vector << " frame " << c.frame;
    }
}

} // namespace

namespace {

// Qt's application object takes LC_NUMERIC from the environment; DICOM numbers keep their point.
TEST(ImageHeaderDataSetTest, NumbersReadTheSameUnderAGermanLocale) {
    kytest::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "the locale de_DE.UTF-8 could not be made";
    char probe[16];
    // Shows that the C library really prints a decimal comma now. Otherwise the checks below could
    // pass without having tested the locale at all.
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is not in effect";

    // Each number has a fraction part, which a parser that follows the locale would cut off or
    // reject at the point. The frame time adds up to 0 + 33.5 + 33.5 = 67.
    DicomFileRef file = withBits(dataSet({{0x0028, 0x0004, "CS", "MONOCHROME2"},
                                          {0x0028, 0x1053, "DS", "0.5"},
                                          {0x0028, 0x1052, "DS", "-10.25"},
                                          {0x0028, 0x0030, "DS", "0.5\\0.25"},
                                          {0x0020, 0x1041, "DS", "12.75"},
                                          {0x0018, 0x1065, "DS", "0\\33.5\\33.5"},
                                          {0x0020, 0x0032, "DS", "1.5\\2.5\\3.5"}}),
                                 16, 12);
    file->setValue(0x0028, 0x0009, "AT", "\x18\x00\x65\x10", 4);
    ImageHeader header;
    header.readDataSet(file.get(), 2, false);
    EXPECT_DOUBLE_EQ(header.rescaleSlope, 0.5);
    EXPECT_DOUBLE_EQ(header.rescaleOffset, 10.25);
    EXPECT_DOUBLE_EQ(header.pixelSpacingY, 0.5);
    EXPECT_DOUBLE_EQ(header.sliceLocation, 12.75);
    EXPECT_DOUBLE_EQ(header.frameTime, 67);
    EXPECT_DOUBLE_EQ(header.position[2], 3.5);

    // Attribute texts take another way into the header than the data set and need the same
    // independence. The width is multiplied by the scale: 400.5 * 0.5 = 200.25.
    ImageHeader fromText;
    fromText.setFromAttribute(ImageAttribute::WindowWidth, "400.5");
    fromText.setFromAttribute(ImageAttribute::WindowScale, "0.5");
    fromText.setFromAttribute(ImageAttribute::PixelSpacingColumn, "0.75");
    EXPECT_DOUBLE_EQ(fromText.windowWidth, 200.25);
    EXPECT_DOUBLE_EQ(fromText.rescaleSlope, 0.5);
    EXPECT_DOUBLE_EQ(fromText.pixelSpacingY, 0.75);

    // Covers the writing direction: the number is read, formatted again without its trailing zero
    // and must still show a point.
    SFDicomFile thickness(nullptr);
    thickness.setString(0x0018, 0x0050, "DS", "2.50");
    SeriesInfo series(nullptr, false);
    ImageDicomConvUtil::toSeriesInfo(thickness, series);
    EXPECT_EQ(series.getValue(SeriesColumn::SliceThickness), "2.5 mm");
}

} // namespace

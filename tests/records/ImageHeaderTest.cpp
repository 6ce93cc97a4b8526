/*
 * Sends attribute text to a header record item by item and checks what is derived from it: scaled
 * window, spacings, plane, direction codes and validity flags. Order matters within a test, since
 * later calls work on values and flags that earlier ones left behind. Bad or empty text is
 * expected to give a fallback value or a cleared flag. The last test repeats the number parsing
 * under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include "records/columns/RecordText.h"
#include "records/image/ImageHeader.h"
#include "support/TestSupport.h"

namespace {

TEST(ImageHeader, WindowFollowsTheSlopeThatArrivesAfterIt) {
    ImageHeader header;
    header.setFromAttribute(ImageAttribute::WindowWidth, "400");
    header.setFromAttribute(ImageAttribute::WindowCenter, "40");
    // The slope is applied to the window already stored: 400 * 2 = 800 and 40 * 2 = 80.
    header.setFromAttribute(ImageAttribute::WindowScale, "2");
    EXPECT_DOUBLE_EQ(header.windowWidth, 800);
    EXPECT_DOUBLE_EQ(header.windowCenter, 80);
    EXPECT_DOUBLE_EQ(header.rescaleSlope, 2);
    EXPECT_TRUE(header.windowValid);
    // A negative slope is replaced by 1, and the window keeps its scaled width of 800 instead of
    // going back to 400.
    header.setFromAttribute(ImageAttribute::WindowScale, "-1");
    EXPECT_DOUBLE_EQ(header.rescaleSlope, 1);
    EXPECT_DOUBLE_EQ(header.windowWidth, 800);
    // A width of 0.5 under slope 1 is too narrow to count as a window, so the flag set earlier
    // drops.
    header.setFromAttribute(ImageAttribute::WindowWidth, "0.5");
    EXPECT_FALSE(header.windowValid);
}

TEST(ImageHeader, AttributeItems) {
    ImageHeader header;
    struct Case {
        ImageAttribute item;
        const char* text;
    };
    // One header takes all items in turn. Empty magnification text reads as 1, code 3 gives
    // compression type 0, and the unit after 0.25 is skipped.
    for (const Case& c :
         {Case{ImageAttribute::CompressionCode, "3"}, Case{ImageAttribute::Magnification, ""},
          Case{ImageAttribute::PixelSpacingColumn, "0.5"}, Case{ImageAttribute::PixelSpacingRow, "0.25mm"},
          Case{ImageAttribute::ImageTime, "101010.5"}, Case{ImageAttribute::RescaleOffset, "-1024"},
          Case{ImageAttribute::ImageKey, "ignored"}})
        header.setFromAttribute(c.item, c.text);
    EXPECT_EQ(header.compressionType, 0);
    EXPECT_DOUBLE_EQ(header.magnification, 1.0);
    // The column item fills the Y spacing and the row item the X spacing; swapping them would go
    // unnoticed with square pixels, hence two different values.
    EXPECT_DOUBLE_EQ(header.pixelSpacingY, 0.5);
    EXPECT_DOUBLE_EQ(header.pixelSpacingX, 0.25);
    EXPECT_TRUE(header.imageTimeValid);
    EXPECT_DOUBLE_EQ(header.rescaleOffset, -1024);
    header.setFromAttribute(ImageAttribute::ImageTime, nullptr);
    EXPECT_FALSE(header.imageTimeValid);
}

TEST(ImageHeader, OrientationGivesPlaneLabelsAndNormal) {
    ImageHeader header;
    // Row direction (1,0,0) and column direction (0,1,0) have the cross product (0,0,1), which is
    // the normal checked below.
    header.setFromAttribute(ImageAttribute::ImageOrientation, "1\\0\\0\\0\\1\\0");
    EXPECT_EQ(header.planeKind, ImageHeader::kAxial);
    // The plane is known once the attribute is set, but the labels need this separate call. Their
    // order matches top, bottom, left and right of the picture.
    header.updateOrientationLabels();
    EXPECT_EQ(header.edgeLabels[0], ImageHeader::kAnterior);
    EXPECT_EQ(header.edgeLabels[1], ImageHeader::kPosterior);
    EXPECT_EQ(header.edgeLabels[2], ImageHeader::kRight);
    EXPECT_EQ(header.edgeLabels[3], ImageHeader::kLeft);
    EXPECT_DOUBLE_EQ(header.normal[2], 1.0);
    header.setFromAttribute(ImageAttribute::ImageOrientation, "0\\1\\0\\0\\0\\-1");
    EXPECT_EQ(header.planeKind, ImageHeader::kSagittal);
    // One unreadable component rejects all six: the flag drops and the sagittal plane found before
    // gives way to kNoPlane.
    header.setFromAttribute(ImageAttribute::ImageOrientation,
                            "1\\0\\0\\x\\0\\-1"); // does not parse: the record stays as it was
    EXPECT_FALSE(header.orientationValid);
    EXPECT_EQ(header.planeKind, ImageHeader::kNoPlane);
    // Two components are enough for a valid position; the third then reads as 0.
    header.setFromAttribute(ImageAttribute::ImagePosition, "1.5\\2");
    EXPECT_TRUE(header.positionValid);
    EXPECT_DOUBLE_EQ(header.position[1], 2);
    EXPECT_DOUBLE_EQ(header.position[2], 0);
}

TEST(ImageHeader, PatientOrientationCodes) {
    ImageHeader header;
    // Only the first letter of each part decides the code, so LP gives left and FH gives foot.
    header.setFromAttribute(ImageAttribute::PatientOrientation, "LP\\FH");
    EXPECT_EQ(header.rowCode, ImageHeader::kLeft);
    EXPECT_EQ(header.columnCode, ImageHeader::kFoot);
    // Without a second part the value is invalid, and the row code from the previous call is
    // cleared too.
    header.setFromAttribute(ImageAttribute::PatientOrientation, "L");
    EXPECT_FALSE(header.patientOrientationValid);
    EXPECT_EQ(header.rowCode, 0);
    // Equal components are a tie: the row prefers x over y, the column below prefers z over y.
    EXPECT_EQ(ImageHeader::rowDirectionCode(0.7071, 0.7071, 0), ImageHeader::kLeft);
    EXPECT_EQ(ImageHeader::columnDirectionCode(0, 0.7071, -0.7071), ImageHeader::kFoot);
    EXPECT_EQ(ImageHeader::orientationText(4, 6), "L\\F");
    EXPECT_EQ(ImageHeader::orientationText(0, 6), "");
    EXPECT_EQ(ImageHeader::oppositeCode(9), 0);
}

TEST(ImageHeader, CopyKeepsCalibratedSpacings) {
    ImageHeader a, b;
    a.sliceThickness = "3";
    a.calibratedSpacingX = 7;
    b.calibratedSpacingX = 2;
    // The copy brings over the thickness but leaves the target's own calibrated spacing at 2
    // instead of 7.
    b.copyFrom(a);
    EXPECT_EQ(b.sliceThickness, "3");
    EXPECT_DOUBLE_EQ(b.calibratedSpacingX, 2);
    b.reset();
    EXPECT_EQ(b.sliceThickness, "");
    EXPECT_DOUBLE_EQ(b.rescaleSlope, 1.0);
}

// Qt sets the C locale from the environment; numbers from the server and DICOM keep their point.
TEST(ImageHeader, NumbersReadTheSameUnderAGermanLocale) {
    kytest::ScopedLocale german("de_DE.UTF-8");
    // If the locale is not installed, the checks below would pass without testing anything, so the
    // test stops here.
    ASSERT_TRUE(german.active());
    ImageHeader header;
    header.setFromAttribute(ImageAttribute::PixelSpacingRow, "0.25mm");
    header.setFromAttribute(ImageAttribute::ImagePosition, "1.5\\-2.25\\0.125");
    EXPECT_DOUBLE_EQ(header.pixelSpacingX, 0.25);
    ASSERT_TRUE(header.positionValid);
    EXPECT_DOUBLE_EQ(header.position[0], 1.5);
    EXPECT_DOUBLE_EQ(header.position[1], -2.25);
    EXPECT_DOUBLE_EQ(header.position[2], 0.125);
    EXPECT_DOUBLE_EQ(records::lenientDouble("172.5 cm"), 172.5);
}

} // namespace

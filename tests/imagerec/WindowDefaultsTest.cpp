// The header, full-range and automatic windows of a record, and the PET SUV factor.

#include <gtest/gtest.h>

#include <cstring>

#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/image/DisplayProfile.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/SuvFactor.h"
#include "support/DicomFixtures.h"

namespace {

/// A one-sample 16-bit image of the values (signed or not); a single row is shown twice.
std::unique_ptr<ZubImage> image16(int width, int height, const std::vector<int>& values, bool isSigned,
                                  int bitsStored = 16) {
    std::vector<int> rows = values;
    if (height == 2 && static_cast<int>(values.size()) == width)
        rows.insert(rows.end(), values.begin(), values.end());
    std::vector<std::uint8_t> raw(rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(rows[i]);
        std::memcpy(&raw[2 * i], &v, 2);
    }
    return ZubImage::create(2, {width, height}, 1, bitsStored, 16, isSigned, false, 0, 0, 1, raw.data(),
                            raw.size(), nullptr, 8, nullptr, 0, false);
}

/// A profile with automatic-window settings only.
class AutoWindowProfile : public DisplayProfile {
public:
    explicit AutoWindowProfile(AutoWindowSettings settings) : m_settings(settings) {}
    std::unique_ptr<DisplayProfile> cloneProfile() const override {
        return std::make_unique<AutoWindowProfile>(m_settings);
    }
    bool getThumbnailRule(ThumbnailRule&) const override { return false; }
    bool getAutoWindowSettings(AutoWindowSettings& settings) const override {
        settings = m_settings;
        return true;
    }

private:
    AutoWindowSettings m_settings;
};

} // namespace

TEST(WindowDefaultsTest, AutomaticWindowOverTheValues) {
    // A ramp of 101 values from -1000 to 3000 in steps of 40.
    std::vector<int> ramp;
    for (int v = -1000; v <= 3000; v += 40)
        ramp.push_back(v);
    const struct {
        const char* name;
        std::vector<int> values;
        bool isSigned;
        std::unique_ptr<DisplayProfile> profile;
        double width, center;
    } cases[] = {
        {"full range without profile", ramp, true, nullptr, 4000, 1000},
        {"flat image", std::vector<int>(101, 7), false, nullptr, 1, 7},
        {"profile percentiles 10 to 90", ramp, true,
         std::make_unique<AutoWindowProfile>(AutoWindowSettings{false, 10, 90, 100, 0}), 3200, 1000},
        {"profile full range, scaled and shifted", ramp, true,
         std::make_unique<AutoWindowProfile>(AutoWindowSettings{true, 5, 95, 50, 1000}), 2000, 0},
    };
    for (const auto& c : cases) {
        ImageInfo image(nullptr, false, 0);
        image.setPixelImage(image16(101, 2, c.values, c.isSigned));
        image.setProfile(c.profile.get());
        image.computeAutoWindow(false);
        ASSERT_TRUE(image.isAutoWindowValid()) << c.name;
        EXPECT_NEAR(image.getAutoWindowWidth(), c.width, 40) << c.name;
        EXPECT_NEAR(image.getAutoWindowCenter(), c.center, 20) << c.name;
        EXPECT_TRUE(image.applyAutoWindow(false, true)) << c.name;
        EXPECT_EQ(image.getWindowSource(), ImageInfo::kWindowAutomatic);
        EXPECT_EQ(image.getPixelImage()->windowWidth(), image.getAutoWindowWidth());
    }
    ImageInfo exact(nullptr, false, 0);
    exact.setPixelImage(image16(101, 2, ramp, true));
    exact.computeAutoWindow(true);
    EXPECT_EQ(exact.getAutoWindowWidth(), 4000);
    EXPECT_EQ(exact.getAutoWindowCenter(), 1000);

    // Without pixels only the source changes.
    ImageInfo empty(nullptr, false, 0);
    EXPECT_FALSE(empty.applyAutoWindow(false, true));
    EXPECT_EQ(empty.getWindowSource(), ImageInfo::kWindowAutomatic);
}

TEST(WindowDefaultsTest, HeaderAndFullRangeWindows) {
    ImageInfo image(nullptr, false, 0);
    double width = 0;
    double center = 1;
    image.getHeaderWindow(width, center);
    EXPECT_EQ(width, 2.0);
    EXPECT_EQ(center, 0);

    // A 12-bit CT with intercept -1024: the width covers the 4096 stored values.
    image.setPixelImage(image16(2, 1, {0, 4095}, false, 12));
    ImageHeader header;
    header.rescaleSlope = 1;
    header.rescaleOffset = 1024;
    ASSERT_TRUE(image.getFullRangeWindow(header, width, center));
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(center, 1023);
    EXPECT_EQ(image.setFullRangeWindow(header), 4096);
    EXPECT_TRUE(header.windowValid);
    header.rescaleSlope = 2;
    header.rescaleOffset = 0;
    ASSERT_TRUE(image.getFullRangeWindow(header, width, center));
    EXPECT_EQ(width, 8192);
    EXPECT_EQ(center, 4095);

    // A header without valid window leaves the record and its frames alone.
    image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    // The change of header mode released the pixel image.
    EXPECT_FALSE(image.hasImage());
    image.setPixelImage(image16(2, 1, {0, 4095}, false, 12));
    image.setAttribute(ImageAttribute::InstanceNumber, "1"); // makes the attribute header
    ImageInfo* frame = image.createFrame(1);
    image.addFrame(frame);
    frame->setPixelImage(image16(2, 1, {0, 4095}, false, 12));
    frame->setWindow(100, 50, true);
    ASSERT_NE(image.getAttributeHeader(), nullptr);
    EXPECT_FALSE(image.applyHeaderWindow());
    EXPECT_EQ(frame->getWindowWidth(), 100);
    image.getAttributeHeader()->windowValid = true;
    image.getAttributeHeader()->windowWidth = 400;
    image.getAttributeHeader()->windowCenter = 40;
    EXPECT_TRUE(image.applyHeaderWindow());
    EXPECT_EQ(image.getWindowSource(), ImageInfo::kWindowFromHeader);
    EXPECT_EQ(image.getPixelImage()->windowWidth(), 400);
}

TEST(WindowDefaultsTest, SuvFactorOfTheScannerThatStoresSuv) {
    ASSERT_TRUE(dicomfix::corpus().made);
    const struct {
        const char* name;
        int bitsAllocated;
        const char* units;
        const char* model;
        bool owned;
        bool found;
    } cases[] = {
        {"suv in lower case", 16, "suv ", "shr_92000", true, true},
        {"none", 16, "NONE", "SHR_92000", true, true},
        {"8 bits", 8, "SUV", "SHR_92000", true, false},
        {"activity", 16, "BQML", "SHR_92000", true, false},
        {"none without model", 16, "NONE", "", true, false},
        {"no units", 16, "", "SHR_92000", true, false},
        {"no study", 16, "SUV", "SHR_92000", false, false},
    };
    StudyInfo study(2);
    for (const auto& c : cases) {
        ImageInfo image(c.owned ? &study : nullptr, false, 0);
        auto* file = new SFDicomFile(dicomfix::dictionary());
        file->setUShort(0x0028, 0x0002, "US", 1);
        file->setUShort(0x0028, 0x0100, "US", static_cast<std::uint16_t>(c.bitsAllocated));
        file->setString(0x0054, 0x1001, "CS", c.units);
        file->setString(0x0008, 0x1090, "LO", c.model);
        imagerec::setDicom(image, file);
        double factor = -1;
        EXPECT_EQ(getSUVFactor(factor, &image), c.found) << c.name;
        EXPECT_EQ(factor, c.found ? 0.001 : 0) << c.name;
    }
}

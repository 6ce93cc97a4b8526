// The attributes whose VR is "US or SS" read the same from an implicit stream as from an
// explicit one: signed where Pixel Representation says the pixels are.
#include <gtest/gtest.h>

#include "DicomBytes.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "support/DicomFixtures.h"

namespace pixel_value_vr_test {
namespace {

using dicombytes::Builder;

const std::string kInstanceUID = "1.2.826.0.1.3680043.8.498.12345678901234567890123456789012345678";

std::string word(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// One element in either encoding; VR is what an explicit writer puts.
void element(Builder& b, bool explicitVR, DicomTag tag, const char* vr, const std::string& value) {
    if (explicitVR) {
        b.shortElement(tag.group, tag.element, vr, value);
    } else {
        b.implicitElement(tag.group, tag.element, value);
    }
}

void sequence(Builder& b, bool explicitVR, DicomTag tag, const std::string& item) {
    b.tag(tag.group, tag.element);
    if (explicitVR) {
        b.raw("SQ").u16(0);
    }
    b.u32(static_cast<std::uint32_t>(item.size() + 8))
        .tag(0xFFFE, 0xE000)
        .u32(static_cast<std::uint32_t>(item.size()));
    b.raw(item);
}

// A signed image (Pixel Representation 1) whose smallest value is -5 and largest 4000, with an
// icon of its own unsigned pixels and a real-world value mapping from -10.
std::string image(bool explicitVR, std::uint16_t pixelRepresentation) {
    const char* xs = pixelRepresentation == 1 ? "SS" : "US";
    Builder b;
    element(b, explicitVR, tags::kSOPInstanceUID, "UI", kInstanceUID);
    element(b, explicitVR, tags::kPixelRepresentation, "US", word(pixelRepresentation));
    element(b, explicitVR, tags::kSmallestImagePixelValue, xs, word(0xFFFB));
    element(b, explicitVR, tags::kLargestImagePixelValue, xs, word(4000));
    element(b, explicitVR, tags::kPixelPaddingValue, xs, word(0x8000));
    Builder mapping;
    element(mapping, explicitVR, tags::kRealWorldValueLastValueMapped, xs, word(10));
    element(mapping, explicitVR, tags::kRealWorldValueFirstValueMapped, xs, word(0xFFF6));
    sequence(b, explicitVR, tags::kRealWorldValueMappingSequence, mapping.str());
    Builder icon;
    element(icon, explicitVR, tags::kPixelRepresentation, "US", word(0));
    element(icon, explicitVR, tags::kPixelPaddingValue, "US", word(0xFFFB));
    sequence(b, explicitVR, tags::kIconImageSequence, icon.str());
    return b.str();
}

struct Read {
    std::string smallest, padding, firstMapped, iconPadding;
    double centre = 0, width = 0;
};

Read readImage(const std::string& bytes, bool explicitVR) {
    SFDicomFile file(dicomfix::dictionary());
    MemZubStream in;
    dicombytes::view(in, bytes);
    Read r;
    EXPECT_TRUE(file.read(in, bytes.size(), false, explicitVR ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2",
                          nullptr, nullptr));
    r.smallest = file.getTrimmedString(tags::kSmallestImagePixelValue);
    r.padding = file.getTrimmedString(tags::kPixelPaddingValue);
    if (const SFElementSet* item = file.getSequenceItem(tags::kRealWorldValueMappingSequence, 0)) {
        r.firstMapped = item->getTrimmedString(tags::kRealWorldValueFirstValueMapped);
    }
    if (const SFElementSet* item = file.getSequenceItem(tags::kIconImageSequence, 0)) {
        r.iconPadding = item->getTrimmedString(tags::kPixelPaddingValue);
    }
    EXPECT_TRUE(file.getWindowFromPixelRange(r.centre, r.width));
    return r;
}

TEST(PixelValueVRTest, ImplicitStreamsReadSignedPixelValuesAsExplicitOnesDo) {
    for (bool explicitVR : {true, false}) {
        const char* where = explicitVR ? "explicit" : "implicit";
        const Read s = readImage(image(explicitVR, 1), explicitVR);
        EXPECT_EQ(s.smallest, "-5") << where;
        EXPECT_EQ(s.padding, "-32768") << where;
        EXPECT_EQ(s.firstMapped, "-10") << where;   // the item takes the image's representation
        EXPECT_EQ(s.iconPadding, "65531") << where; // the icon's own unsigned pixels
        EXPECT_DOUBLE_EQ(s.centre, 1997.5) << where;
        EXPECT_DOUBLE_EQ(s.width, 4005) << where;

        const Read u = readImage(image(explicitVR, 0), explicitVR);
        EXPECT_EQ(u.smallest, "65531") << where;
        EXPECT_EQ(u.firstMapped, "65526") << where;
        EXPECT_DOUBLE_EQ(u.centre, 34765.5) << where;
    }
}

} // namespace
} // namespace pixel_value_vr_test

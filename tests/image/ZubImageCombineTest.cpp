/*
 * Checks the arithmetic that writes new pixels into an image from its own pixels and those of
 * other images: running mean, maximum and minimum, extrapolation in time, relative difference and
 * scaling to percentages. Most inputs are flat images, so the one sample read back through
 * storedAt stands for the whole picture, and only the shift test needs columns that differ.
 * Operations work in place and return false when their inputs do not fit together. Several tests
 * go on using an image that an earlier step changed, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Phantom.h"
#include "core/system/BufferPtr.h"
#include "image/ZubImage.h"

namespace {

/// The stored value of one sample (16-bit images read as signed when the image is).
int storedAt(ZubImage& image, int x, int y, int sample = 0) {
    util::BufferPtr<std::uint8_t> guard(image.pixelBuffer());
    // bytesPerRow() counts samples, not bytes: the index is applied to the 16-bit pointer as it
    // stands, so the pitch must not be halved for wide images.
    const std::size_t at =
        static_cast<std::size_t>(y) * image.bytesPerRow() + x * image.samplesPerPixel() + sample;
    if (image.bitsAllocated() <= 8)
        return guard.get()[at];
    // The bits are read unsigned first and converted only for a signed image: 0xFFFF is -1 there
    // and 65535 otherwise.
    const std::uint16_t raw = reinterpret_cast<const std::uint16_t*>(guard.get())[at];
    return image.isSigned() ? static_cast<std::int16_t>(raw) : raw;
}

std::unique_ptr<ZubImage> flat(int bits, bool isSigned, int value, int width = 4, int height = 2) {
    return kytest::makePhantom(width, height, 1, bits, isSigned, [value](int, int, int) { return value; });
}

} // namespace

TEST(ZubImageCombine, RunningMeanMaximumAndMinimum) {
    // count is the number of images already in the mean: (100 * 2 + 201) / 3 = 133.67 gives 133.
    // The fraction is dropped towards zero, so (-7 + 4) / 2 = -1.5 gives -1. A slope of 2 turns 60
    // into 120 on the 16-bit kinds, and 30000 into 60000, which is clamped to 32767. The 8-bit
    // kind compares the stored 100 and 60.
    const struct {
        const char* name;
        int bits;
        bool isSigned;
        int t, o, count, type;
        double otherSlope;
        int expected;
    } cases[] = {
        {"8-bit mean of three", 8, false, 100, 201, 2, 0, 1, 133},
        {"8-bit maximum", 8, false, 100, 201, 0, 1, 1, 201},
        {"8-bit minimum", 8, false, 100, 201, 0, 2, 1, 100},
        {"8-bit ignores the rescale", 8, false, 100, 60, 0, 1, 2, 100},
        {"signed maximum of real values", 16, true, 100, 60, 0, 1, 2, 120},
        {"signed minimum of real values", 16, true, 100, 60, 0, 2, 2, 100},
        {"signed mean of real values", 16, true, 100, 60, 1, 0, 2, 110},
        {"signed mean of stored values", 16, true, -7, 4, 1, 0, 1, -1},
        {"real maximum clamps to the kind", 16, true, 100, 30000, 0, 1, 2, 32767},
        {"unknown type changes nothing", 16, false, 100, 60, 0, 5, 1, 100},
    };
    for (const auto& c : cases) {
        auto self = flat(c.bits, c.isSigned, c.t);
        auto other = flat(c.bits, c.isSigned, c.o);
        // Only the second image is rescaled. The first keeps slope 1, so its stored result equals
        // the real value.
        other->setRescaleSlope(c.otherSlope);
        ASSERT_TRUE(self->combine(other.get(), c.count, c.type, 0)) << c.name;
        EXPECT_EQ(storedAt(*self, 1, 1), c.expected) << c.name;
    }
}

// Column x is combined with column x + shift of the other image. At shift 3, column 0 becomes 103
// and columns 7 to 9 keep their 10; at -3, column 3 becomes 100 and columns 0 to 2 keep theirs.
// The maximum is used because every value of the other image exceeds 10, so each combined column
// shows.
TEST(ZubImageCombine, ShiftMovesTheColumnsCombined) {
    for (const int shift : {3, -3}) {
        auto self = flat(8, false, 10, 10, 1);
        auto other = kytest::makePhantom(10, 1, 1, 8, false, [](int x, int, int) { return 100 + x; });
        ASSERT_TRUE(self->combine(other.get(), 0, 1, shift));
        for (int x = 0; x < 10; ++x) {
            const bool changed = x + shift >= 0 && x + shift < 10;
            EXPECT_EQ(storedAt(*self, x, 0), changed ? 100 + x + shift : 10)
                << "shift " << shift << " x " << x;
        }
    }
    // Four columns against five: neither a combination nor a pair is accepted for images of
    // different size.
    auto self = flat(8, false, 10);
    auto wider = flat(8, false, 10, 5);
    EXPECT_FALSE(self->combine(wider.get(), 0, 0, 0));
    EXPECT_FALSE(self->combine(nullptr, 0, 0, 0));
    EXPECT_FALSE(self->setPair(wider.get()));
}

TEST(ZubImageCombine, ExtrapolatesOnTheLogLine) {
    auto a = flat(16, false, 1000);
    auto b = flat(16, false, 1000);
    auto out = flat(16, false, 0);
    ASSERT_TRUE(out->extrapolate(a.get(), b.get(), 1, 2, 7, 0));
    EXPECT_EQ(storedAt(*out, 0, 0), 1000) << "a flat line stays";

    // ln(400) at 0 and ln(100) at 2: at t = 1 the geometric mean 200, at t = 4 the value 6.25.
    auto early = flat(16, false, 400), late = flat(16, false, 100);
    ASSERT_TRUE(out->extrapolate(early.get(), late.get(), 0, 2, 1, 0));
    EXPECT_EQ(storedAt(*out, 2, 1), 200);
    // From 400 to 100 in two units the value halves with each unit, so t = 4 gives 400 / 16 = 25.
    ASSERT_TRUE(out->extrapolate(early.get(), late.get(), 0, 2, 4, 0));
    EXPECT_EQ(storedAt(*out, 0, 0), 25);
    ASSERT_TRUE(out->extrapolate(early.get(), late.get(), 0, 2, 5, 0));
    EXPECT_EQ(storedAt(*out, 0, 0), 12) << "12.5 truncated";

    // k = ln(1000/1000.5) / 1 ~ -0.0005: k x 1000 = -0.5 lies above -1, so the result is 0.
    auto slightlyLower = flat(16, false, 1000);
    auto slightlyHigher = flat(16, false, 1001);
    ASSERT_TRUE(out->extrapolate(slightlyLower.get(), slightlyHigher.get(), 1, 0, 5, 1));
    EXPECT_EQ(storedAt(*out, 0, 0), 0);

    auto huge = flat(16, false, 60000), tiny = flat(16, false, 1);
    // ln(60000) is about 11, so at t = 50 the exponent is near 550 and the result far above 65535.
    ASSERT_TRUE(out->extrapolate(huge.get(), tiny.get(), 1, 0, 50, 0));
    EXPECT_EQ(storedAt(*out, 0, 0), 65535) << "an exp overflow clamps to the kind's maximum";

    // The slope of the line is divided by the distance between the two parameters, which is 0
    // here.
    EXPECT_FALSE(out->extrapolate(a.get(), b.get(), 3, 3, 1, 0)) << "two images at one parameter";
    auto other = flat(12, false, 5);
    EXPECT_FALSE(out->extrapolate(a.get(), other.get(), 0, 1, 2, 0));

    EXPECT_FALSE(out->extrapolatePair(0, 2, 1, 0)) << "no pair stored";
    ASSERT_TRUE(early->setPair(late.get()));
    // The result replaces the pixels of early itself, so nothing after this line may count on its
    // 400.
    ASSERT_TRUE(early->extrapolatePair(0, 2, 1, 0));
    EXPECT_EQ(storedAt(*early, 0, 0), 200);
    // At t = 0 the first image of the pair must come back. The pixels now hold 200, so a 400 shows
    // that the inputs were kept apart from the result.
    ASSERT_TRUE(early->extrapolatePair(0, 2, 0, 0)) << "the pair is kept for another parameter";
    EXPECT_EQ(storedAt(*early, 0, 0), 400);
}

TEST(ZubImageCombine, RelativeDifferenceInHundredthsOfAPercent) {
    // The results follow (A - B) / (2 * A) in hundredths of a percent: 100 / 400 is 25 %, stored
    // as 2500, and -200 / 200 is -100 %, stored as -10000. An A of 0 or below gives 0, and a
    // result outside 16 signed bits is clamped, as for 1 and 65535.
    const struct {
        int a, b;
        bool bSigned;
        int expected;
    } cases[] = {
        {200, 100, true, 2500},     {100, 300, true, -10000}, {0, 55, true, 0},
        {1000, -1000, true, 10000}, {-5, 3, true, 0},         {1, 65535, false, -32768},
    };
    for (const auto& c : cases) {
        auto a = flat(16, true, c.a);
        auto b = flat(16, c.bSigned, c.b);
        auto target = flat(16, true, 7);
        ASSERT_TRUE(target->combineBuffers(a.get(), true, b.get(), c.bSigned)) << c.a << " " << c.b;
        EXPECT_EQ(storedAt(*target, 3, 1), c.expected) << c.a << " " << c.b;
        EXPECT_DOUBLE_EQ(target->rescaleSlope(), 0.01);
    }
    // A = 1, B = -100000 (slope 100 on B) clamps to 32767.
    auto a = flat(16, true, 1), b = flat(16, true, -1000), target = flat(16, true, 7);
    b->setRescaleSlope(100);
    ASSERT_TRUE(target->combineBuffers(a.get(), true, b.get(), true));
    EXPECT_EQ(storedAt(*target, 0, 0), 32767);

    auto twelve = flat(12, true, 100);
    auto fresh = flat(16, true, 7);
    EXPECT_FALSE(fresh->combineBuffers(a.get(), true, twelve.get(), true)) << "bits stored differ";
    // A refused call must leave the target as it was, both the pixels and the slope, which a
    // successful call sets to 0.01.
    EXPECT_EQ(storedAt(*fresh, 0, 0), 7);
    EXPECT_DOUBLE_EQ(fresh->rescaleSlope(), 1.0);
    auto narrow = flat(16, true, 7, 3);
    EXPECT_FALSE(narrow->combineBuffers(a.get(), true, b.get(), true)) << "the target's pitch differs";
    auto eight = flat(8, false, 9);
    EXPECT_FALSE(fresh->combineBuffers(a.get(), true, eight.get(), false))
        << "8-bit pixels are no 16-bit source";
    auto unsignedTarget = flat(16, false, 7);
    EXPECT_FALSE(unsignedTarget->combineBuffers(a.get(), true, b.get(), true));
}

TEST(ZubImageCombine, ScalesValuesToPercentages) {
    auto image = flat(12, false, 1000);
    // 1000 of 2000 is 50 %, half of the 4096 steps of 12 bits: 2048. The slope 100 / 4096 =
    // 0.0244140625 turns that back into 50.
    ASSERT_TRUE(image->scaleValues(1, 2000));
    EXPECT_EQ(storedAt(*image, 0, 0), 2048);
    EXPECT_DOUBLE_EQ(image->rescaleSlope(), 0.0244140625);
    auto full = flat(16, false, 5000);
    // 5000 of 100 would be 5000 %, so the value is clamped.
    ASSERT_TRUE(full->scaleValues(1, 100));
    EXPECT_EQ(storedAt(*full, 0, 0), 65535) << "100 % is the top of the bits stored";
    auto negative = flat(16, true, -50);
    ASSERT_TRUE(negative->scaleValues(1, 100));
    EXPECT_EQ(storedAt(*negative, 0, 0), 0);
    // A reference value of 0 has no percentage and is refused.
    EXPECT_FALSE(image->scaleValues(1, 0));
    auto eight = flat(8, false, 10);
    EXPECT_FALSE(eight->scaleValues(1, 100));
}

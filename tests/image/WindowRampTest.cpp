// The straight window of the 16-bit kinds computed in registers against the per-pixel table
// read it replaces: the same bytes for random images of odd widths, every kind of table key,
// mirrored and clipped renders, and windows the ramp cannot reproduce.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/system/SyncDataBuffer.h"
#include "image/ZubImage.h"
#include "image/internal/WindowRamp.h"

namespace window_ramp_test {

/// A value no pixel of the random images holds: a mask on it sends the render through the
/// per-pixel path without blanking a pixel.
constexpr std::uint16_t kAbsent = 12345;

// One image with the display state it is drawn in. randomImage uses the pixel layout, rescale,
// window and inversion, render the mirroring and the clip rectangle, so one case fixes both
// renders that are compared.
struct Case {
    const char* name;
    bool isSigned;
    int bits;
    int width, height;
    double windowWidth, centre;
    double slope, offset;
    bool invert, monochrome1, mirror;
    platform::gfx::RECT rect;
};

std::unique_ptr<ZubImage> randomImage(const Case& c, std::mt19937& random) {
    // Rows are padded to a multiple of four pixels: a width of 97 gives (97 + 3) / 4 * 4 = 100.
    // The loop below fills the padding with random values too.
    const int pitch = (c.width + 3) / 4 * 4;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(pitch * c.height));
    // Mostly values inside the stored bits, some anywhere in 16 bits (outside the table).
    std::uniform_int_distribution<int> inside(0, (1 << c.bits) - 1), any(0, 0xFFFF), pick(0, 7);
    for (std::uint16_t& v : pixels) {
        v = static_cast<std::uint16_t>(pick(random) == 0 ? any(random) : inside(random));
        // With 12 bits, 4095 lies in 2048..4095 and becomes 4095 - 4096 = -1, held as 0xFFFF.
        // Values from 4096 up come from the 16-bit draw and stay as they are. At 16 bits the
        // pattern already is the signed value, so nothing is subtracted.
        if (c.isSigned && c.bits < 16 && v >= (1u << (c.bits - 1)) && v < (1u << c.bits))
            v = static_cast<std::uint16_t>(v - (1u << c.bits)); // the negative half, sign-extended
        // Runs last so that it sees the final value: 12345 becomes 12346, and the mask set by the
        // test then matches no pixel.
        if (v == kAbsent)
            ++v;
    }
    auto image = ZubImage::create(2, {c.width, c.height}, 1, c.bits, 16, c.isSigned, c.monochrome1, 0, 0, 1,
                                  reinterpret_cast<const std::uint8_t*>(pixels.data()), 2 * pixels.size(),
                                  nullptr, 8, nullptr, 0, true);
    if (image) {
        image->setRescaleSlope(c.slope);
        image->setRescaleOffset(c.offset);
        image->setWindow(c.windowWidth, c.centre);
        image->setInvert(c.invert);
    }
    return image;
}

std::vector<std::uint8_t> render(ZubImage& image, const Case& c) {
    util::SyncDataBuffer target;
    // One byte a pixel, with the same rounding as the source rows: a width of 101 gives rows of
    // 104 bytes.
    const int stride = (c.width + 3) / 4 * 4;
    target.resize(stride * c.height);
    // The bytes outside a clip rectangle keep this fill.
    std::fill(target.getData(), target.getData() + target.getCount(), 0xA5);
    // A refused render gives an empty vector. The test checks the first render for this, and its
    // size comparison then catches an empty second one.
    if (!image.renderToDIB(target, false, 0, c.mirror, c.rect))
        return {};
    return std::vector<std::uint8_t>(target.getData(), target.getData() + target.getCount());
}

// Each image is drawn twice, first without a mask and then with a mask on a value it does not
// hold. The mask changes the path but not the picture, so every byte must agree, row padding and
// the fill outside a clip included.
TEST(WindowRampTest, RendersTheBytesOfThePerPixelTable) {
    const platform::gfx::RECT whole{};
    const Case cases[] = {
        // The benchmark's CT window: 12 bits, rescale offset 1024.
        {"ct 12-bit", false, 12, 97, 61, 400, 40, 1, 1024, false, false, false, whole},
        {"ct 12-bit mirrored", false, 12, 97, 61, 400, 40, 1, 1024, false, false, true, whole},
        {"ct 12-bit clipped", false, 12, 101, 53, 400, 40, 1, 1024, false, false, false, {3, 2, 70, 50}},
        {"ct 12-bit clipped mirrored",
         false,
         12,
         101,
         53,
         400,
         40,
         1,
         1024,
         false,
         false,
         true,
         {5, 1, 98, 40}},
        {"narrow inverted", false, 12, 99, 63, 80, 1100, 1, 0, true, false, false, whole},
        {"monochrome1", false, 10, 33, 41, 300, 500, 1, 0, false, true, false, whole},
        {"low end below 0", false, 12, 65, 67, 3000, 100, 1, 0, false, false, false, whole},
        {"non-integral width", false, 12, 71, 61, 401.3, 1000.7, 0.7, 0, false, false, false, whole},
        {"window above every entry", false, 12, 65, 67, 100, 70000, 1, 0, false, false, false, whole},
        {"window below every entry", false, 12, 65, 67, 100, -5000, 1, 0, true, false, false, whole},
        {"full 16 bits wide", false, 16, 1001, 67, 65536, 32768, 1, 0, false, false, false, whole},
        {"too wide for single precision", false, 16, 1001, 67, 18503.605492409632, 24630.802746204816, 1, 0,
         false, false, false, whole},
        {"16 bits narrow", false, 16, 1001, 67, 2000, 40000, 1, 0, false, false, true, whole},
        {"signed 12-bit", true, 12, 97, 61, 400, 40, 1, 0, false, false, false, whole},
        {"signed 16-bit", true, 16, 1003, 67, 1500, -600, 1, 0, true, false, true, whole},
        {"signed negative slope", true, 12, 97, 61, 400, 40, -1, 0, false, false, false, whole},
    };
    // One generator with a fixed seed runs through all cases, so the pixels of a case depend on
    // the cases before it: a case inserted in the middle changes the images of those that follow.
    std::mt19937 random(37);
    for (const Case& c : cases) {
        auto image = randomImage(c, random);
        ASSERT_NE(image, nullptr) << c.name;
        // Has to come before setMask, because the mask stays on the image and would send this
        // render through the per-pixel path as well.
        const std::vector<std::uint8_t> fast = render(*image, c);
        // 12345 fits in 16 signed bits, so both arms give the same number.
        image->setMask(true, c.isSigned ? static_cast<std::int16_t>(kAbsent) : kAbsent);
        const std::vector<std::uint8_t> perPixel = render(*image, c);
        ASSERT_FALSE(fast.empty()) << c.name;
        ASSERT_EQ(fast.size(), perPixel.size()) << c.name;
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], perPixel[i]) << c.name << " at byte " << i;
    }
}

/// The table fillWindowingTable writes for a straight window, in entry units.
std::vector<std::uint8_t> linearTable(const image_internal::LinearWindow& w, std::size_t count) {
    std::vector<std::uint8_t> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Signed 64 bits, since the low end may be negative and the product large: entry 4095
        // above a low of -40000000 gives 40004095 * 255, far beyond 32 bits.
        const auto v = static_cast<std::int64_t>(i);
        // The fraction is cut off, not rounded: in the window 864..1264, entry 1064 gives 200 *
        // 255 / 400 = 127.5, so 127. The ends are decided before the division, so a fractional
        // width such as 400.5 cannot keep the high end below 255.
        int gray = v <= w.low    ? 0
                   : v >= w.high ? 255
                                 : static_cast<int>(static_cast<double>((v - w.low) * 255) / w.width);
        gray = std::clamp(gray, 0, 255);
        // Inversion follows the truncation: 127.5 gives 127 and then 128, whereas inverting first
        // would give 127.
        table[i] = static_cast<std::uint8_t>(w.inverted ? 255 - gray : gray);
    }
    return table;
}

TEST(WindowRampTest, RowsOfEveryLengthAndDirectionReadAsTheTable) {
    // This test calls renderRow directly, so the processor has to be checked before the first row.
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "the ramp needs AVX2";
    const struct {
        image_internal::LinearWindow window;
        bool isSigned;
        std::size_t count;
    } cases[] = {
        {{864, 1264, 400, false}, false, 4096},   {{1900, 2300, 400, true}, true, 4096},
        {{-100, 300, 400.5, false}, false, 1024}, {{30000, 31500, 1500, false}, true, 65536},
        {{2, 12, 10, false}, false, 16},
    };
    std::mt19937 random(41);
    std::uniform_int_distribution<int> any(0, 0xFFFF);
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> table = linearTable(c.window, c.count);
        const image_internal::TableKeys keys{c.isSigned, c.count};
        image_internal::WindowRamp ramp;
        // fit has to accept the table before renderRow may be used, hence an assertion that ends
        // the test.
        ASSERT_TRUE(ramp.fit(table, c.window, keys)) << c.window.low;
        // An AVX2 register holds sixteen 16-bit values, so these lengths include the empty row,
        // rows shorter than a register, exact multiples such as 64 and rows with a remainder such
        // as 70.
        for (std::size_t length = 0; length <= 70; ++length) {
            std::vector<std::uint16_t> raw(length);
            for (std::uint16_t& v : raw)
                v = static_cast<std::uint16_t>(any(random));
            for (const bool reversed : {false, true}) {
                std::vector<std::uint8_t> out(length);
                ramp.renderRow(raw.data(), length, out.data(), reversed);
                // Reversed, pixel i lands at length - 1 - i: of five pixels, the first is the last
                // byte. The raw values span all 16 bits, so entryOf also has to map those outside
                // a small table.
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(out[reversed ? length - 1 - i : i], table[keys.entryOf(raw[i])])
                        << c.window.low << " length " << length << " reversed " << reversed << " at " << i;
            }
        }
    }
}

TEST(WindowRampTest, RefusesTablesItCannotReproduce) {
    const image_internal::TableKeys keys{false, 4096};
    // A curve that is not the straight window it claims; a window too wide for single precision
    // to split every entry as the table does; a low end too far below 0 to carry.
    std::vector<std::uint8_t> curve = linearTable({864, 1264, 400, false}, 4096);
    // Entry 1000 is 136 * 255 / 400 = 86.7, so 86, and becomes 87. One gray level in one of 4096
    // entries is enough for a refusal.
    curve[1000] ^= 1;
    // The window of the render test's case "too wide for single precision": 24630.80 - 18503.61 /
    // 2 = 15379. Here fit has to refuse it, there the image must still come out right.
    const image_internal::LinearWindow wide{15379, 15379 + 18503, 18503.605492409632, false};
    const image_internal::LinearWindow farBelow{-40000000, 40000000, 80000000, false};
    image_internal::WindowRamp ramp;
    EXPECT_FALSE(ramp.fit(curve, {864, 1264, 400, false}, keys));
    EXPECT_FALSE(ramp.fit(curve, {}, keys));
    EXPECT_FALSE(ramp.fit(linearTable(wide, 65536), wide, {false, 65536}));
    EXPECT_FALSE(ramp.fit(linearTable(farBelow, 4096), farBelow, keys));
}

} // namespace window_ramp_test

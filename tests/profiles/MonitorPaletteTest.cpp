/*
 * Checks how the monitor settings and the display's colour depth decide the palette's options and
 * its two 256-entry colour tables, plain and inverted, and that the renderer draws through them. A
 * test installs a fake display, loads a settings text into the MonitorPalette singleton and then
 * reads the tables or draws a grey ramp. The display has to be in place before the load, because
 * the tables are built from its depth and system colours. Display, palette and the renderer's
 * palette mode are global, so the fixture puts them back after a test.
 */
#include <gtest/gtest.h>

#include "ProfilesTestSupport.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ZubImage.h"
#include "platform/desktop/Desktop.h"
#include "platform/gfx/Dc.h"
#include "profiles/MonitorPalette.h"

namespace {

/// A display of the given depth whose system palette holds colour i at entry i.
class TestDisplay : public platform::desktop::Display {
public:
    // The tests pair 24 bits with a count of -1 for true colour, and 8 bits with 20 or 21 system
    // colours for a palette display.
    TestDisplay(int bits, int systemColors) : m_bits(bits), m_systemColors(systemColors) {}
    std::vector<platform::gfx::RECT> monitors() const override { return {}; }
    int dpi() const override { return 96; }
    int bitsPerPixel() const override { return m_bits; }
    int systemColorCount() const override { return m_systemColors; }
    std::vector<platform::gfx::ColorRef> systemPalette() const override {
        std::vector<platform::gfx::ColorRef> entries;
        // The colour is (i, 255 - i, 7). Red and green can't be equal for a whole i, so no system
        // colour can be mistaken for a grey, and a blue of 7 marks an entry as taken from here.
        for (unsigned i = 0; i < 256; ++i)
            entries.push_back(platform::gfx::makeRgb(i, 255 - i, 7));
        return entries;
    }

private:
    int m_bits;
    int m_systemColors;
};

// Tests reach the one palette instance through load, so references returned by two loads name the
// same object.
class MonitorPaletteTest : public ::testing::Test {
protected:
    // The display is reset first so that the reload with default settings builds its tables for
    // the default display and not for the fake one.
    void TearDown() override {
        platform::desktop::setDisplay(nullptr);
        MonitorPalette::instance().load(nullptr);
    }
    // The defaults describe a true-colour display. Since the returned reference is the singleton,
    // a later load changes what an earlier reference shows; copy a table before loading again.
    MonitorPalette& load(const std::string& settings, int bits = 24, int systemColors = -1) {
        platform::desktop::setDisplay(std::make_shared<TestDisplay>(bits, systemColors));
        MonitorPalette& palette = MonitorPalette::instance();
        palette.load(kytest::settingsFrom(settings).get());
        return palette;
    }
    // Filling the copy with {1, 2, 3, 4} beforehand makes it visible when getColorTable writes
    // nothing. The copy also survives later loads.
    static MonitorPalette::ColorTable table(const MonitorPalette& palette, bool inverted) {
        MonitorPalette::ColorTable copy;
        copy.fill({1, 2, 3, 4});
        palette.getColorTable(copy.data(), inverted);
        return copy;
    }
    // RgbQuad starts with blue, then green and red, but for a grey the order does not matter. The
    // fourth byte is zero, as the tables have it.
    static RgbQuad grey(int level) {
        const auto v = static_cast<std::uint8_t>(level);
        return {v, v, v, 0};
    }
};

TEST_F(MonitorPaletteTest, TenBitMonitorHasNoTables) {
    // Both reasons for a table are present, an 8-bit display and USE_256_PALETTE, yet the 10-bit
    // monitor type overrules them.
    MonitorPalette& palette =
        load("[MONITOR]\nMONITOR_TYPE=smd10bit\n[KyClient]\nUSE_256_PALETTE=true\n", 8, 20);
    EXPECT_EQ(palette.bitsPerSample, 12);
    EXPECT_FALSE(palette.grayscale);
    EXPECT_FALSE(palette.hasPalette());
    EXPECT_EQ(table(palette, false)[0], (RgbQuad{1, 2, 3, 4})) << "the destination stays as it was";
    EXPECT_FALSE(palette.realize(nullptr));
}

// Values are case-sensitive: SMD=true selects 12 bits, but SMD=TRUE is not recognised and leaves
// USE_256_PALETTE in effect, and PALETTEMODE=True stays off. An explicit MONITOR_TYPE=color
// outranks SMD=true, so that row keeps 8 bits.
TEST_F(MonitorPaletteTest, MonitorTypeAndOptions) {
    struct Case {
        const char* settings;
        int bits;
        bool grayscale;
        int smdType;
        bool paletteMode;
    };
    const Case cases[] = {
        {"", 8, false, 0, false},
        {"[KyClient]\nSMD=true\nUSE_256_PALETTE=true\n", 12, false, 0, false},
        {"[KyClient]\nSMD=TRUE\nUSE_256_PALETTE=true\n", 8, true, 0, false},
        {"[MONITOR]\nMONITOR_TYPE=grayscale\nSMD_TYPE=isd\nPALETTEMODE=true\n", 8, true, 1, true},
        {"[MONITOR]\nMONITOR_TYPE=color\nSMD_TYPE=both\n[KyClient]\nSMD=true\n", 8, false, 3, false},
        {"[MONITOR]\nSMD_TYPE=multiShade\nPALETTEMODE=True\n", 8, false, 2, false},
    };
    for (const Case& c : cases) {
        MonitorPalette& palette = load(c.settings);
        EXPECT_EQ(palette.bitsPerSample, c.bits) << c.settings;
        EXPECT_EQ(palette.grayscale, c.grayscale) << c.settings;
        EXPECT_EQ(palette.smdType, c.smdType) << c.settings;
        EXPECT_EQ(palette.paletteMode, c.paletteMode) << c.settings;
        EXPECT_EQ(ZubImage::paletteMode(), c.paletteMode) << "the renderer follows the palette mode";
    }
}

TEST_F(MonitorPaletteTest, GreyRequestOnTrueColourGivesTheFullRamp) {
    const MonitorPalette& palette = load("[KyClient]\nUSE_256_PALETTE=true\n");
    ASSERT_TRUE(palette.hasPalette());
    const auto plain = table(palette, false);
    const auto inverted = table(palette, true);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(plain[static_cast<std::size_t>(j)], grey(j)) << j;
        EXPECT_EQ(inverted[static_cast<std::size_t>(j)], grey(255 - j)) << j;
    }
    // This names the same object as palette above, which is why the comparison uses the table
    // copied before the load.
    const MonitorPalette& identity = load("");
    EXPECT_EQ(table(identity, false), plain) << "the default on true colour is the identity";
}

// Twenty system colours take ten entries at each end, leaving 236 for greys at 10 to 245. Entry 10
// + j holds j * 256 / 236 in whole numbers, so j = 235 gives 254 and the ramp stops short of full
// white.
TEST_F(MonitorPaletteTest, EightBitDisplayKeepsTheSystemColoursAtBothEnds) {
    const MonitorPalette& palette = load("", 8, 20);
    const auto plain = table(palette, false);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(plain[static_cast<std::size_t>(i)],
                  (RgbQuad{7, static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 0}));
        const int high = 255 - i;
        EXPECT_EQ(plain[static_cast<std::size_t>(high)],
                  (RgbQuad{7, static_cast<std::uint8_t>(255 - high), static_cast<std::uint8_t>(high), 0}));
    }
    EXPECT_EQ(plain[10], grey(0));
    EXPECT_EQ(plain[245], grey(254));
    for (int j = 0; j < 236; ++j)
        EXPECT_EQ(plain[static_cast<std::size_t>(10 + j)], grey(j * 256 / 236)) << j;
    const auto inverted = table(palette, true);
    // Inversion complements the system colours too: entry 0 is red 0, green 255, blue 7 and
    // becomes 255, 0, 248, written here with blue first.
    EXPECT_EQ(inverted[0], (RgbQuad{248, 0, 255, 0}));
    EXPECT_EQ(inverted[10], grey(255));

    // A grey request on the 8-bit display takes all 256 entries; an odd count leaves one black.
    EXPECT_EQ(table(load("[MONITOR]\nMONITOR_TYPE=grayscale\n", 8, 20), false)[0], grey(0));
    EXPECT_EQ(table(load("[MONITOR]\nMONITOR_TYPE=grayscale\n", 8, 20), false)[255], grey(255));
    // With 21 colours each end still takes ten, and the levels are computed for 235 greys. These
    // fill 10 to 244, the upper system colours start at 246, and 245 stays black.
    const auto odd = table(load("", 8, 21), false);
    EXPECT_EQ(odd[244], grey(234 * 256 / 235));
    EXPECT_EQ(odd[245], grey(0));
    EXPECT_EQ(odd[246].blue, 7);
}

// What an 8-bit grey image looks like on screen: each drawn pixel beside the grey level the
// renderer produced for it.
struct DrawnLevels {
    // Both lists run row by row over the same pixels, so equal indices belong together.
    std::vector<std::uint8_t> levels;
    std::vector<platform::gfx::ColorRef> colours;
};

// Draws a 16 x 16 image holding the values 0 to 255 twice: to a bitmap through the colour table,
// and to a buffer of grey levels. Comparing the two avoids assumptions about how the window maps
// values to levels.
DrawnLevels drawGreyRamp() {
    std::vector<std::uint8_t> pixels(256);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i);
    auto image = ZubImage::create(2, {16, 16}, 1, 8, 8, false, false, 0, 0, 1, pixels.data(), pixels.size(),
                                  nullptr, 8, nullptr, 0, false);
    // A window 255 wide around 127.5 spans exactly 0 to 255, the full range of the pixels.
    image->setWindow(255, 127.5);
    platform::gfx::Bitmap surface(16, 16);
    auto dc = platform::gfx::createMemoryDc(surface);
    image->drawToDC(dc.get(), 0, 0, 16, 16, -1, false);
    // The device context is closed before the bitmap's pixels are read.
    dc.reset();
    util::SyncDataBuffer rows;
    image->renderToDIB(rows, true, 0, false, {});
    DrawnLevels drawn;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // One byte per pixel and a width of 16, a multiple of four, mean that DIB row
            // alignment adds no padding, so y * 16 + x is the right offset.
            drawn.levels.push_back(rows.getData()[y * 16 + x]);
            drawn.colours.push_back(surface.pixel(x, y));
        }
    }
    return drawn;
}

platform::gfx::ColorRef colourOf(const RgbQuad& entry) {
    return platform::gfx::makeRgb(entry.red, entry.green, entry.blue);
}

TEST_F(MonitorPaletteTest, RendererDrawsGreyImagesThroughTheMonitorTable) {
    struct Case {
        const char* settings;
        int bits;
        int systemColors;
    } const cases[] = {{"", 24, -1}, {"", 8, 20}, {"[KyClient]\nUSE_256_PALETTE=true\n", 8, 20}};
    for (const Case& c : cases) {
        const MonitorPalette& palette = load(c.settings, c.bits, c.systemColors);
        const MonitorPalette::ColorTable plain = table(palette, false);
        const DrawnLevels drawn = drawGreyRamp();
        for (std::size_t i = 0; i < drawn.levels.size(); ++i)
            ASSERT_EQ(drawn.colours[i], colourOf(plain[drawn.levels[i]]))
                << c.bits << " level " << +drawn.levels[i];
    }
    // The 8-bit display's table is not the ramp: its greys are spread between the system colours.
    load("", 8, 20);
    const DrawnLevels spread = drawGreyRamp();
    // Releasing drops the tables, and the renderer must fall back to plain greys by itself.
    MonitorPalette::instance().release();
    const DrawnLevels linear = drawGreyRamp();
    int differing = 0;
    for (std::size_t i = 0; i < linear.levels.size(); ++i) {
        const unsigned level = linear.levels[i];
        EXPECT_EQ(linear.colours[i], platform::gfx::makeRgb(level, level, level))
            << "the linear ramp after release";
        differing += spread.colours[i] != linear.colours[i] ? 1 : 0;
    }
    // The spread ramp meets the linear one where j + 10 equals j * 256 / 236, which holds for j
    // from 118 to 129. With each level drawn once, that leaves 244 of 256 pixels different, well
    // above the limit.
    EXPECT_GT(differing, 200);
}

TEST_F(MonitorPaletteTest, ReloadReleasesAndDefaultsWithoutSettings) {
    // Taken before the loads, this reference still shows the state after them, since load changes
    // the one instance in place.
    MonitorPalette& palette = MonitorPalette::instance();
    load("[MONITOR]\nMONITOR_TYPE=smd10bit\n");
    EXPECT_FALSE(palette.hasPalette());
    platform::desktop::setDisplay(nullptr);
    palette.load(nullptr);
    EXPECT_EQ(palette.bitsPerSample, 8);
    EXPECT_TRUE(palette.hasPalette()) << "the headless display is true colour";
    palette.release();
    EXPECT_FALSE(palette.hasPalette());
    // The scope is built with null settings and destroyed at the end of the test, before TearDown;
    // passing means that neither step fails.
    MonitorPaletteScope scope(nullptr);
}

} // namespace

/*
 * Computes three palettes of 256 colours at construction and hands out pointers to them by
 * selector. makeTable calls one colour function for each index from 0 to 255, and these functions
 * may overshoot because rgb clamps every channel. The object from instance() is built on first use
 * and lives until the program exits, so pointers taken from it stay valid.
 */
#include "shell/ClientDisplayTables.h"

#include <algorithm>

namespace {

using platform::gfx::RGBQUAD;

std::uint8_t clampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

RGBQUAD rgb(int red, int green, int blue) {
    RGBQUAD colour{};
    colour.rgbRed = clampByte(red);
    colour.rgbGreen = clampByte(green);
    colour.rgbBlue = clampByte(blue);
    return colour;
}

/// Black through red and yellow to white.
RGBQUAD hotIron(int i) {
    // The clamp staggers the three ramps: index 100 gives 300, 45 and -210, which become red 255,
    // green 45 and blue 0.
    return rgb(i * 3, (i - 85) * 3, (i - 170) * 3);
}

/// Blue through cyan, green and yellow to red, in four equal steps.
RGBQUAD rainbow(int i) {
    // Within a quarter the step runs from 0 to 252: index 100 lies in quarter 1 with step 144,
    // giving 0, 255, 111.
    const int step = i % 64 * 4;
    switch (i / 64) {
    case 0:
        return rgb(0, step, 255);
    case 1:
        return rgb(0, 255, 255 - step);
    case 2:
        return rgb(step, 255, 0);
    default:
        return rgb(255, 255 - step, 0);
    }
}

/// Blue to red through a pale middle.
RGBQUAD coolToWarm(int i) {
    return i < 128 ? rgb(i * 2, i * 2, 255) : rgb(255, (255 - i) * 2, (255 - i) * 2);
}

PaletteTable makeTable(RGBQUAD (*colourOf)(int)) {
    std::array<RGBQUAD, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[static_cast<std::size_t>(i)] = colourOf(i);
    }
    return PaletteTable(colours);
}

} // namespace

ClientDisplayTables::ClientDisplayTables()
    : m_palettes{makeTable(hotIron), makeTable(rainbow), makeTable(coolToWarm)} {}

const PaletteTable* ClientDisplayTables::palette(int selector) const {
    return selector >= 1 && selector <= kPaletteCount ? &m_palettes[static_cast<std::size_t>(selector - 1)]
                                                      : nullptr;
}

const ColorRangeMap* ClientDisplayTables::colorMap(int) const {
    return nullptr;
}

const ClientDisplayTables& ClientDisplayTables::instance() {
    static const ClientDisplayTables tables;
    return tables;
}

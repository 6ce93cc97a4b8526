#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Color.h"

/// One value range of a colour map: values from value1 to value2 are coloured from colour1 to
/// colour2, optionally only where a 1-bit mask of the rendered source is set.
struct ColorRange {
    bool enabled = true;
    platform::gfx::ColorRef color1 = 0;
    platform::gfx::ColorRef color2 = 0;
    double value1 = 0;
    double value2 = 0;
    /// Rows of ((width - 1) / 32 × 4 + 4) bytes; pixel (x, y) is bit 128 >> (x mod 8) of byte
    /// x / 8 of row y. Empty: no mask.
    std::vector<std::uint8_t> mask;
};

/// Colours single-sample pixels by their value: the renders consult it before the window.
class ColorRangeMap {
public:
    std::vector<ColorRange> ranges;

    /// Writes the colour of value at source pixel (x, y) of a width × height source as blue,
    /// green, red; later matching ranges overwrite earlier ones. True when any range matched.
    bool colorize(std::uint8_t* pixel, int x, int y, int width, int height, double value) const;
};

/*
 * Colours one pixel at a time from its sample value, walking the list of ranges in order. A range
 * takes part when it is enabled, its mask allows the source position and the value lies between
 * its two ends. The pixel bytes are left untouched when nothing matches, so the caller can go by
 * the result.
 */
#include "image/ColorRangeMap.h"

#include <cmath>

namespace {

// The coordinates are checked only when there is a mask. Rows are whole 32-bit words: a width of
// 33 gives 32 / 32 * 4 + 4 = 8 bytes.
bool maskAllows(const ColorRange& range, int x, int y, int width, int height) {
    if (range.mask.empty())
        return true;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>((width - 1) / 32 * 4 + 4);
    const std::size_t index = static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8);
    // A mask shorter than the source hides the pixels it does not reach.
    return index < range.mask.size() && (range.mask[index] & (128 >> (x % 8))) != 0;
}

// The difference is signed, so a channel may fall: from 200 to 100 at f = 0.25 gives 200 - 25 =
// 175.
std::uint8_t channel(unsigned from, unsigned to, double f) {
    return static_cast<std::uint8_t>(static_cast<int>(from) +
                                     static_cast<int>(std::round((static_cast<double>(to) - from) * f)));
}

} // namespace

bool ColorRangeMap::colorize(std::uint8_t* pixel, int x, int y, int width, int height, double value) const {
    using namespace platform::gfx;
    bool matched = false;
    for (const ColorRange& range : ranges) {
        if (!range.enabled || !maskAllows(range, x, y, width, height))
            continue;
        // The ends may come in either order, so they are sorted for the test only; the colours
        // stay tied to value1 and value2.
        const double low = range.value1 < range.value2 ? range.value1 : range.value2;
        const double high = range.value1 < range.value2 ? range.value2 : range.value1;
        // Written as a negation so that a NaN value, for which both comparisons are false, is
        // skipped.
        if (!(value >= low && value <= high))
            continue;
        ColorRef colour;
        // When both ends are equal, color2 wins here, which also keeps the division below from
        // meeting a zero span.
        if (range.value1 >= range.value2 && value == range.value2)
            colour = range.color2;
        else if (value == range.value1)
            colour = range.color1;
        else if (value == range.value2)
            colour = range.color2;
        else {
            // Works for a descending range too: from 100 to 0, the value 75 gives -25 / -100 =
            // 0.25.
            const double f = (value - range.value1) / (range.value2 - range.value1);
            colour = makeRgb(channel(redOf(range.color1), redOf(range.color2), f),
                             channel(greenOf(range.color1), greenOf(range.color2), f),
                             channel(blueOf(range.color1), blueOf(range.color2), f));
        }
        pixel[0] = static_cast<std::uint8_t>(blueOf(colour));
        pixel[1] = static_cast<std::uint8_t>(greenOf(colour));
        pixel[2] = static_cast<std::uint8_t>(redOf(colour));
        matched = true;
    }
    return matched;
}

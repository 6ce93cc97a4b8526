#pragma once

// The linear window of a 16-bit image computed in registers, 32 pixels at a time, in place of
// one windowing-table read per pixel: on a 3000 x 3000 image the table read costs about three
// times the arithmetic. A ramp is only used after it has reproduced every entry of the table, so
// the rows it writes are the table's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image_internal {

/// A linear windowing table in entry units: entries at or below `low` are 0, at or above `high`
/// 255, the others (entry - low) × 255 / `width`, truncated; each gray g is 255 - g when
/// `inverted`.
struct LinearWindow {
    std::int64_t low = 0;
    std::int64_t high = 0;
    double width = 0;
    bool inverted = false;
};

/// Which entry of a windowing table of `count` entries a raw 16-bit sample reads: its value, or
/// for signed samples its value plus count / 2; values outside take the first or last entry.
struct TableKeys {
    bool isSigned = false;
    std::size_t count = 0;
    std::size_t entryOf(std::uint16_t raw) const;
};

class WindowRamp {
public:
    /// Sets the ramp up for `table`, the bytes of `window`. False, and the table must be read
    /// per pixel, when the machine lacks AVX2 or when single precision cannot reproduce every
    /// entry (a window wider than about 20,000 entries or a width with a fine fraction).
    bool fit(const std::vector<std::uint8_t>& table, const LinearWindow& window, const TableKeys& keys);
    /// Writes the table's byte for each of the `count` raw samples, out[i] for raw[i], or
    /// out[count - 1 - i] when `reversed`. Only after fit returned true, while the table lives.
    void renderRow(const std::uint16_t* raw, std::size_t count, std::uint8_t* out, bool reversed) const;

    /// The constants of one ramp, as the vector code reads them.
    struct Terms {
        std::uint16_t flip = 0;   // makes signed samples sort as unsigned ones
        std::uint16_t base = 0;   // subtracted (saturating) to give the entry
        std::uint16_t last = 0;   // the last entry
        std::uint16_t low = 0;    // the window's low end, at least 0
        std::uint16_t before = 0; // entries above it show 255
        float bias = 0;           // 2^23 less the distance of a negative low end
        float scale = 0;          // 255 / width, rounded up
        std::uint8_t invert = 0;  // 0xFF when inverted
    };

private:
    Terms m_terms;
    const std::uint8_t* m_table = nullptr;
    TableKeys m_keys;
};

} // namespace image_internal

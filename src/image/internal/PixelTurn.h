#pragma once

// Turning pixel rows by quarter turns in small square tiles, so that both the rows read and the
// rows written stay in the cache while a tile is done; a plain loop over a large image touches
// one cache line per pixel on one of the two sides.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace image_internal {

/// The side of a tile when turning into another buffer. A tile's source column is one cache line
/// per row, so the rows of a tile stay cached while its columns are read one after another; 512
/// rows of 64-byte lines (32 KiB) measured fastest on a 3000 x 3000 16-bit image (32: 1.3x the
/// time of 512).
constexpr int kTurnTile = 512;
/// The side of a tile when turning a square in place: four tiles are touched at once there, so
/// a smaller side keeps them cached (256 measured fastest).
constexpr int kTurnTileInPlace = 256;

/// A pixel of S samples, moved whole.
template <typename T, int S> struct TurnPixel {
    static TurnPixel load(const T* p) {
        TurnPixel v;
        std::memcpy(v.samples.data(), p, sizeof(T) * S);
        return v;
    }
    void store(T* p) const { std::memcpy(p, samples.data(), sizeof(T) * S); }
    std::array<T, S> samples;
};

/// Writes the w × h pixels of in (inPitch elements a row, S samples a pixel) turned clockwise by
/// 90 or 270 degrees, then mirrored left to right when asked, into out (outPitch elements a row,
/// h pixels wide, w rows). move(target, source) writes one pixel.
template <typename T, int S, typename Move>
void turnQuarterTiled(const T* in, std::size_t inPitch, int w, int h, T* out, std::size_t outPitch, int angle,
                      bool mirror, Move move) {
    // Source column c becomes output row c (90) or w - 1 - c (270); source row r becomes output
    // column h - 1 - r or r, as the turn and the mirror decide.
    const bool descending = (angle == 90) != mirror;
    for (int r0 = 0; r0 < h; r0 += kTurnTile) {
        const int r1 = std::min(r0 + kTurnTile, h);
        for (int c0 = 0; c0 < w; c0 += kTurnTile) {
            const int c1 = std::min(c0 + kTurnTile, w);
            for (int c = c0; c < c1; ++c) {
                T* row = out + static_cast<std::size_t>(angle == 90 ? c : w - 1 - c) * outPitch;
                const T* source =
                    in + static_cast<std::size_t>(r0) * inPitch + static_cast<std::size_t>(c) * S;
                if (descending) {
                    T* target = row + static_cast<std::size_t>(h - 1 - r0) * S;
                    for (int r = r0; r < r1; ++r, source += inPitch, target -= S)
                        move(target, source);
                } else {
                    T* target = row + static_cast<std::size_t>(r0) * S;
                    for (int r = r0; r < r1; ++r, source += inPitch, target += S)
                        move(target, source);
                }
            }
        }
    }
}

/// Turns the n × n pixels at p (pitch elements a row, S samples a pixel) in place clockwise by
/// 90 or 270 degrees, then mirrors them left to right when asked. Every pixel moves once: the
/// turns along cycles of four, the mirrored turns (reflections on a diagonal) by swapping pairs.
template <typename T, int S> void turnSquareInPlace(T* p, std::size_t pitch, int n, int angle, bool mirror) {
    using Pixel = TurnPixel<T, S>;
    auto at = [p, pitch](int r, int c) {
        return p + static_cast<std::size_t>(r) * pitch + static_cast<std::size_t>(c) * S;
    };
    auto swap = [](T* a, T* b) {
        const Pixel x = Pixel::load(a);
        Pixel::load(b).store(a);
        x.store(b);
    };
    if (mirror) {
        // 90 then mirrored is the transpose, 270 then mirrored the reflection on the other
        // diagonal: (r, c) and its partner swap once, from the triangle above the diagonal.
        for (int r0 = 0; r0 < n; r0 += kTurnTileInPlace)
            for (int c0 = angle == 90 ? r0 : 0; c0 < (angle == 90 ? n : n - r0); c0 += kTurnTileInPlace)
                for (int r = r0; r < std::min(r0 + kTurnTileInPlace, n); ++r)
                    for (int c = c0; c < std::min(c0 + kTurnTileInPlace, n); ++c) {
                        if (angle == 90 && c > r)
                            swap(at(r, c), at(c, r));
                        else if (angle == 270 && r + c < n - 1)
                            swap(at(r, c), at(n - 1 - c, n - 1 - r));
                    }
        return;
    }
    // Each cycle (r, c) → (c, n-1-r) → (n-1-r, n-1-c) → (n-1-c, r) has one member with
    // r < n / 2 and c < (n + 1) / 2; an odd side's centre stays.
    const int rows = n / 2, cols = (n + 1) / 2;
    for (int r0 = 0; r0 < rows; r0 += kTurnTileInPlace)
        for (int c0 = 0; c0 < cols; c0 += kTurnTileInPlace)
            for (int r = r0; r < std::min(r0 + kTurnTileInPlace, rows); ++r)
                for (int c = c0; c < std::min(c0 + kTurnTileInPlace, cols); ++c) {
                    T* a = at(r, c);
                    T* b = at(c, n - 1 - r);
                    T* d = at(n - 1 - r, n - 1 - c);
                    T* e = at(n - 1 - c, r);
                    const Pixel first = Pixel::load(a);
                    if (angle == 90) {
                        // Clockwise: a takes e's pixel, e takes d's, d takes b's, b takes a's.
                        Pixel::load(e).store(a);
                        Pixel::load(d).store(e);
                        Pixel::load(b).store(d);
                        first.store(b);
                    } else {
                        Pixel::load(b).store(a);
                        Pixel::load(d).store(b);
                        Pixel::load(e).store(d);
                        first.store(e);
                    }
                }
}

/// Calls f with std::integral_constant of the sample count 1, 3 or 4; false for another.
template <typename F> bool withTurnSamples(int samples, F&& f) {
    switch (samples) {
    case 1:
        f(std::integral_constant<int, 1>{});
        return true;
    case 3:
        f(std::integral_constant<int, 3>{});
        return true;
    case 4:
        f(std::integral_constant<int, 4>{});
        return true;
    default:
        return false;
    }
}

} // namespace image_internal

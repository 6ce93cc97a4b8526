#include "image/ImageFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "image/SampleLanes.h"

using image_lanes::forEachBlock;

namespace {

constexpr int kSharpen[9] = {0, 1, 0, 1, -5, 1, 0, 1, 0};
constexpr int kBox[49] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

template <typename T> T clampToKind(std::int64_t v) {
    constexpr std::int64_t low = std::is_same_v<T, std::int16_t> ? -32766 : 0;
    constexpr std::int64_t high = std::numeric_limits<T>::max();
    return static_cast<T>(std::clamp(v, low, high));
}

std::size_t pitchOf(int width, int samples) {
    return static_cast<std::size_t>((samples * width + 3) / 4 * 4);
}

template <typename L, typename V> void order(V& a, V& b) {
    const V low = L::min(a, b);
    b = L::max(a, b);
    a = low;
}

template <typename L, typename V> V median3(V a, V b, V c) {
    return L::max(L::min(a, b), L::min(L::max(a, b), c));
}

/// What one window needs: the source, where the samples of a row start, and the offsets of the
/// window's samples from its centre, in row order.
/// The largest radius the filter numbers give, and the samples forgetful selection keeps for it.
constexpr int kMaxMedianRadius = 3;
constexpr std::size_t kMaxKept = (2 * kMaxMedianRadius + 1) * (2 * kMaxMedianRadius + 1) / 2 + 2;

template <typename T> struct MedianWindow {
    const T* src;
    std::size_t pitch;
    std::size_t step; // samples per pixel
    int radius;
    std::vector<std::ptrdiff_t> offsets;

    MedianWindow(const T* source, std::size_t rowPitch, int samples, int r)
        : src(source), pitch(rowPitch), step(static_cast<std::size_t>(samples)), radius(r) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                offsets.push_back(static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(pitch) +
                                  static_cast<std::ptrdiff_t>(dx) * samples);
    }
};

/// Radius 1 over one row: each column of three is sorted once, and the median of the 3 × 3
/// window is the median of the largest low, the middle middle and the smallest high of its three
/// columns. `low`, `mid` and `high` hold a row each.
template <typename T>
void medianRow3(const MedianWindow<T>& w, std::size_t row, T* out, std::size_t from, std::size_t to, T* low,
                T* mid, T* high) {
    const T* centre = w.src + row * w.pitch;
    forEachBlock<T>(from - w.step, to + w.step, [&](auto lanes, std::size_t i) {
        using L = decltype(lanes);
        auto a = L::load(centre + i - w.pitch), b = L::load(centre + i), c = L::load(centre + i + w.pitch);
        order<L>(a, b);
        order<L>(b, c);
        order<L>(a, b);
        L::store(low + i, a);
        L::store(mid + i, b);
        L::store(high + i, c);
    });
    const std::size_t s = w.step;
    forEachBlock<T>(from, to, [&](auto lanes, std::size_t i) {
        using L = decltype(lanes);
        const auto lo = L::max(L::max(L::load(low + i - s), L::load(low + i)), L::load(low + i + s));
        const auto hi = L::min(L::min(L::load(high + i - s), L::load(high + i)), L::load(high + i + s));
        const auto md = median3<L>(L::load(mid + i - s), L::load(mid + i), L::load(mid + i + s));
        L::store(out + i, median3<L>(lo, md, hi));
    });
}

/// Any radius over one row, by forgetful selection: of the first n / 2 + 2 samples the smallest
/// and the largest cannot be the median of all n; both leave, the next sample comes in, until
/// three are left, whose median is the window's.
/// The radius is a constant, so that the selection unrolls and the kept samples stay in registers.
/// Kept out of line: inlined, its unrolled body made the compiler give up inlining the radius-1
/// row beside it (0.13 ms to 0.21 ms a 512 x 512 image).
template <int Radius, typename T>
[[gnu::noinline]] void medianRowAny(const MedianWindow<T>& w, std::size_t row, T* out, std::size_t from,
                                    std::size_t to) {
    constexpr std::size_t n = (2 * Radius + 1) * (2 * Radius + 1);
    static_assert(n / 2 + 2 <= kMaxKept);
    const T* centre = w.src + row * w.pitch;
    forEachBlock<T>(from, to, [&](auto lanes, std::size_t i) {
        using L = decltype(lanes);
        typename L::V kept[n / 2 + 2];
        const T* at = centre + i;
        constexpr std::size_t last = n / 2 + 1;
#pragma GCC unroll 32
        for (std::size_t k = 0; k <= last; ++k)
            kept[k] = L::load(at + w.offsets[k]);
        std::size_t first = 0;
#pragma GCC unroll 32
        for (std::size_t next = last + 1; next < n; ++next, ++first) {
#pragma GCC unroll 32
            for (std::size_t k = first + 1; k <= last; ++k)
                order<L>(kept[first], kept[k]);
#pragma GCC unroll 32
            for (std::size_t k = first + 1; k < last; ++k)
                order<L>(kept[k], kept[last]);
            // The largest makes room for the next sample; the smallest leaves with ++first.
            kept[last] = L::load(at + w.offsets[next]);
        }
        L::store(out + i, median3<L>(kept[first], kept[first + 1], kept[last]));
    });
}

} // namespace

template <typename T>
bool medianFilter(int width, int height, int samples, const T* src, T* dst, int radius, bool edge) {
    const std::size_t pitch = pitchOf(width, samples);
    // The band the window cannot cover keeps its unfiltered samples.
    std::memcpy(dst, src, sizeof(T) * pitch * static_cast<std::size_t>(height));
    if (radius < 1 || radius > kMaxMedianRadius)
        return false;
    if (width <= 2 * radius || height <= 2 * radius)
        return true;
    const MedianWindow<T> window(src, pitch, samples, radius);
    const std::size_t from = static_cast<std::size_t>(radius * samples);
    const std::size_t to = static_cast<std::size_t>((width - radius) * samples);
    std::vector<T> columns(radius == 1 ? 3 * pitch : 0);
    for (int y = radius; y < height - radius; ++y) {
        const std::size_t row = static_cast<std::size_t>(y);
        T* out = dst + row * pitch;
        if (radius == 1)
            medianRow3(window, row, out, from, to, columns.data(), columns.data() + pitch,
                       columns.data() + 2 * pitch);
        else if (radius == 2)
            medianRowAny<2>(window, row, out, from, to);
        else
            medianRowAny<3>(window, row, out, from, to);
        if (edge)
            for (std::size_t i = from; i < to; ++i)
                out[i] = clampToKind<T>(2 * std::int64_t{src[row * pitch + i]} - out[i]);
    }
    return true;
}

template <typename T>
bool convolveKernel(int width, int height, int samples, const T* src, T* dst, int radius, const int* weights,
                    int mode, int multiplier) {
    const std::size_t pitch = pitchOf(width, samples);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < samples; ++s) {
                std::int64_t sum = 0, total = 0;
                int k = 0;
                for (int wy = y - radius; wy <= y + radius; ++wy) {
                    for (int wx = x - radius; wx <= x + radius; ++wx, ++k) {
                        if (wy < 0 || wx < 0 || wy >= height || wx >= width)
                            continue;
                        const std::int64_t weight = std::int64_t{multiplier} * weights[k];
                        sum += weight * src[static_cast<std::size_t>(wy) * pitch +
                                            static_cast<std::size_t>(wx) * samples + s];
                        total += weight;
                    }
                }
                if (total != 0)
                    sum /= total;
                const std::size_t at =
                    static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * samples + s;
                const std::int64_t o = src[at];
                const std::int64_t result = mode == 0 ? o + (sum - o) / 2 : mode == 1 ? sum : 2 * sum - o;
                dst[at] = clampToKind<T>(result);
            }
        }
    }
    return true;
}

template <typename T> bool boxFilter(int width, int height, int samples, const T* src, T* dst, int radius) {
    return convolveKernel(width, height, samples, src, dst, radius, kBox, 1, 1);
}

template <typename T> bool filterImage(const T* src, T* dst, int width, int height, int samples, int type) {
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return false;
    switch (type) {
    case 1:
    case 2:
    case 3:
        return medianFilter(width, height, samples, src, dst, type, false);
    case 4:
    case 5:
    case 6:
        return medianFilter(width, height, samples, src, dst, type - 3, true);
    case 7:
    case 8:
    case 9:
        return convolveKernel(width, height, samples, src, dst, 1, kSharpen, type - 7, 1);
    case 10:
    case 11:
    case 12:
        return boxFilter(width, height, samples, src, dst, type - 9);
    default:
        return false;
    }
}

#define KY_FILTERS(T)                                                                                        \
    template bool filterImage<T>(const T*, T*, int, int, int, int);                                          \
    template bool medianFilter<T>(int, int, int, const T*, T*, int, bool);                                   \
    template bool convolveKernel<T>(int, int, int, const T*, T*, int, const int*, int, int);                 \
    template bool boxFilter<T>(int, int, int, const T*, T*, int);
KY_FILTERS(std::uint8_t)
KY_FILTERS(std::int16_t)
KY_FILTERS(std::uint16_t)
#undef KY_FILTERS

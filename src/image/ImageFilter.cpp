#include "image/ImageFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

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

} // namespace

/// The median of nine values by a fixed exchange network (19 exchanges), which beats a general
/// selection on the 3 × 3 window.
template <typename T> T median9(T* p) {
    auto order = [](T& a, T& b) {
        const T low = std::min(a, b);
        b = std::max(a, b);
        a = low;
    };
    order(p[1], p[2]), order(p[4], p[5]), order(p[7], p[8]);
    order(p[0], p[1]), order(p[3], p[4]), order(p[6], p[7]);
    order(p[1], p[2]), order(p[4], p[5]), order(p[7], p[8]);
    order(p[0], p[3]), order(p[5], p[8]), order(p[4], p[7]);
    order(p[3], p[6]), order(p[1], p[4]), order(p[2], p[5]);
    order(p[4], p[7]), order(p[4], p[2]), order(p[6], p[4]);
    order(p[4], p[2]);
    return p[4];
}

template <typename T>
bool medianFilter(int width, int height, int samples, const T* src, T* dst, int radius, bool edge) {
    const std::size_t pitch = pitchOf(width, samples);
    // The band the window cannot cover keeps its unfiltered samples.
    std::memcpy(dst, src, sizeof(T) * pitch * static_cast<std::size_t>(height));
    const int side = 2 * radius + 1;
    std::vector<T> window(static_cast<std::size_t>(side * side));
    const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    for (int y = radius; y < height - radius; ++y) {
        for (int x = radius; x < width - radius; ++x) {
            for (int s = 0; s < samples; ++s) {
                auto it = window.begin();
                for (int dy = -radius; dy <= radius; ++dy) {
                    const T* line = src + static_cast<std::size_t>(y + dy) * pitch;
                    for (int dx = -radius; dx <= radius; ++dx)
                        *it++ = line[static_cast<std::size_t>(x + dx) * samples + s];
                }
                T median;
                if (radius == 1) {
                    median = median9(window.data());
                } else {
                    std::nth_element(window.begin(), middle, window.end());
                    median = *middle;
                }
                const std::size_t at =
                    static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * samples + s;
                dst[at] = edge ? clampToKind<T>(2 * std::int64_t{src[at]} - median) : median;
            }
        }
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

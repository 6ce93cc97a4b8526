#pragma once

// Samples compared a register at a time where the machine has SSE2 (every x86-64 does), one at a
// time elsewhere and at the ends of a row: the filters write their exchange networks once over
// these.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace image_lanes {

/// One sample at a time: the ends of a row, and machines without SSE2.
template <typename T> struct ScalarLanes {
    using V = T;
    static constexpr std::size_t kCount = 1;
    static V load(const T* p) { return *p; }
    static void store(T* p, V v) { *p = v; }
    static V min(V a, V b) { return std::min(a, b); }
    static V max(V a, V b) { return std::max(a, b); }
};

#ifdef __SSE2__
/// A register of samples compared lane by lane (SSE2 is part of every x86-64).
template <typename T> struct VectorLanes;

template <> struct VectorLanes<std::uint8_t> {
    using V = __m128i;
    static constexpr std::size_t kCount = 16;
    static V load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V min(V a, V b) { return _mm_min_epu8(a, b); }
    static V max(V a, V b) { return _mm_max_epu8(a, b); }
};

template <> struct VectorLanes<std::int16_t> {
    using V = __m128i;
    static constexpr std::size_t kCount = 8;
    static V load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V min(V a, V b) { return _mm_min_epi16(a, b); }
    static V max(V a, V b) { return _mm_max_epi16(a, b); }
};

/// SSE2 compares 16-bit lanes signed only: unsigned samples travel with their top bit flipped,
/// which keeps their order.
template <> struct VectorLanes<std::uint16_t> {
    using V = __m128i;
    static constexpr std::size_t kCount = 8;
    static V flip(V v) { return _mm_xor_si128(v, _mm_set1_epi16(static_cast<short>(0x8000))); }
    static V load(const std::uint16_t* p) {
        return flip(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void store(std::uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), flip(v)); }
    static V min(V a, V b) { return _mm_min_epi16(a, b); }
    static V max(V a, V b) { return _mm_max_epi16(a, b); }
};
#else
/// Without SSE2 a register holds one sample.
template <typename T> using VectorLanes = ScalarLanes<T>;
#endif

/// Runs block(lanes, index) over [from, to): whole registers first, the rest sample by sample.
template <typename T, typename Block> void forEachBlock(std::size_t from, std::size_t to, Block block) {
    std::size_t i = from;
    for (; i + VectorLanes<T>::kCount <= to; i += VectorLanes<T>::kCount)
        block(VectorLanes<T>{}, i);
    for (; i < to; ++i)
        block(ScalarLanes<T>{}, i);
}

} // namespace image_lanes

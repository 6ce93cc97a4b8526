#include "image/internal/WindowRamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KY_WINDOW_RAMP_AVX2 1
#endif

#include "platform/os/CpuFeatures.h"

namespace image_internal {

std::size_t TableKeys::entryOf(std::uint16_t raw) const {
    const std::int64_t value =
        isSigned ? std::int64_t{static_cast<std::int16_t>(raw)} + static_cast<std::int64_t>(count / 2)
                 : std::int64_t{raw};
    return static_cast<std::size_t>(std::clamp<std::int64_t>(value, 0, static_cast<std::int64_t>(count) - 1));
}

namespace {

/// 2^23: a float holding 2^23 + n (n below 2^23) has n in its low mantissa bits, so a 16-bit
/// value becomes a float by placing it under these high bits, without a conversion.
constexpr float kMantissaBase = 8388608.0f;
constexpr std::uint16_t kMantissaBaseHigh = 0x4B00;
constexpr std::size_t kBlock = 32;

#ifdef KY_WINDOW_RAMP_AVX2

/// The ramp's constants, one per lane.
struct Lanes {
    __m256i flip, base, last, low, before, high, invert;
    __m256 bias, scale;
};

#define KY_AVX2 __attribute__((target("avx2"), always_inline)) inline

KY_AVX2 Lanes lanesOf(const WindowRamp::Terms& t) {
    return {_mm256_set1_epi16(static_cast<short>(t.flip)),
            _mm256_set1_epi16(static_cast<short>(t.base)),
            _mm256_set1_epi16(static_cast<short>(t.last)),
            _mm256_set1_epi16(static_cast<short>(t.low)),
            _mm256_set1_epi16(static_cast<short>(t.before)),
            _mm256_set1_epi16(static_cast<short>(kMantissaBaseHigh)),
            _mm256_set1_epi8(static_cast<char>(t.invert)),
            _mm256_set1_ps(t.bias),
            _mm256_set1_ps(t.scale)};
}

/// The grays of 16 raw samples as 16-bit lanes, in their order (255 may come out larger: the
/// packing to bytes saturates).
KY_AVX2 __m256i grays16(const Lanes& l, __m256i raw) {
    const __m256i entry = _mm256_min_epu16(_mm256_subs_epu16(_mm256_xor_si256(raw, l.flip), l.base), l.last);
    const __m256i x = _mm256_subs_epu16(entry, l.low);
    // (x + distance of a negative low end) × scale, in single precision; unpacking and packing
    // within each 128-bit half keeps the samples in order.
    __m256 lo = _mm256_castsi256_ps(_mm256_unpacklo_epi16(x, l.high));
    __m256 hi = _mm256_castsi256_ps(_mm256_unpackhi_epi16(x, l.high));
    lo = _mm256_mul_ps(_mm256_sub_ps(lo, l.bias), l.scale);
    hi = _mm256_mul_ps(_mm256_sub_ps(hi, l.bias), l.scale);
    const __m256i gray = _mm256_packs_epi32(_mm256_cvttps_epi32(lo), _mm256_cvttps_epi32(hi));
    const __m256i inside = _mm256_cmpeq_epi16(_mm256_subs_epu16(entry, l.before), _mm256_setzero_si256());
    return _mm256_or_si256(gray, _mm256_andnot_si256(inside, _mm256_set1_epi16(0xFF)));
}

/// The gray bytes of 32 raw samples, in their order.
KY_AVX2 __m256i grays32(const Lanes& l, const std::uint16_t* raw) {
    const __m256i a = grays16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw)));
    const __m256i b = grays16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + 16)));
    // packus interleaves the 128-bit halves of a and b; the permute puts them back in order.
    return _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8), l.invert);
}

/// The 32 bytes in reverse order.
KY_AVX2 __m256i reversed32(__m256i v) {
    const __m256i withinHalves =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14,
                                                13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    return _mm256_permute4x64_epi64(withinHalves, 0x4E);
}

#undef KY_AVX2

/// Whole blocks of 32 samples; returns how many samples it wrote.
__attribute__((target("avx2"))) std::size_t rampBlocks(const WindowRamp::Terms& terms,
                                                       const std::uint16_t* raw, std::size_t count,
                                                       std::uint8_t* out, bool reversed) {
    const Lanes lanes = lanesOf(terms);
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        const __m256i grays = grays32(lanes, raw + i);
        if (reversed)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count - kBlock - i), reversed32(grays));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), grays);
    }
    return i;
}

bool hasVectorUnit() {
    return platform::cpuHasAvx2();
}

#else

std::size_t rampBlocks(const WindowRamp::Terms&, const std::uint16_t*, std::size_t, std::uint8_t*, bool) {
    return 0;
}

bool hasVectorUnit() {
    return false;
}

#endif

/// The float no smaller than 255 / width: an entry whose exact gray is a whole number then never
/// truncates to the one below.
float windowRampScaleOf(double width) {
    const double exact = 255.0 / width;
    float scale = static_cast<float>(exact);
    if (static_cast<double>(scale) < exact)
        scale = std::nextafter(scale, std::numeric_limits<float>::infinity());
    return scale;
}

/// Whether the ramp gives every entry of the table: each entry in turn as a key.
bool reproduces(const WindowRamp::Terms& terms, const std::vector<std::uint8_t>& table) {
    std::vector<std::uint16_t> entries((table.size() + kBlock - 1) / kBlock * kBlock);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<std::uint16_t>(std::min(i, table.size() - 1));
    std::vector<std::uint8_t> grays(entries.size());
    WindowRamp::Terms identity = terms;
    identity.flip = 0;
    identity.base = 0;
    identity.last = static_cast<std::uint16_t>(table.size() - 1);
    if (rampBlocks(identity, entries.data(), entries.size(), grays.data(), false) != entries.size())
        return false;
    return std::equal(table.begin(), table.end(), grays.begin());
}

} // namespace

bool WindowRamp::fit(const std::vector<std::uint8_t>& table, const LinearWindow& window,
                     const TableKeys& keys) {
    constexpr std::int64_t kTop = std::numeric_limits<std::uint16_t>::max();
    m_table = nullptr;
    if (!hasVectorUnit() || table.empty() || table.size() > kTop + 1 || table.size() != keys.count ||
        !(window.width > 0) || !std::isfinite(window.width) || window.high <= 0 || window.low > kTop)
        return false;
    // A low end below 0 is carried as a distance added in single precision: whole there only
    // below 2^23.
    const std::int64_t low = std::max<std::int64_t>(window.low, 0);
    const std::int64_t distance = low - window.low;
    if (distance >= (std::int64_t{1} << 23))
        return false;
    Terms terms;
    terms.flip = keys.isSigned ? 0x8000 : 0;
    terms.base = static_cast<std::uint16_t>(keys.isSigned ? 0x8000 - table.size() / 2 : 0);
    terms.last = static_cast<std::uint16_t>(table.size() - 1);
    terms.low = static_cast<std::uint16_t>(low);
    terms.before = static_cast<std::uint16_t>(std::min(window.high - 1, kTop));
    terms.bias = kMantissaBase - static_cast<float>(distance);
    terms.scale = windowRampScaleOf(window.width);
    terms.invert = window.inverted ? 0xFF : 0;
    if (!reproduces(terms, table))
        return false;
    m_terms = terms;
    m_table = table.data();
    m_keys = keys;
    return true;
}

void WindowRamp::renderRow(const std::uint16_t* raw, std::size_t count, std::uint8_t* out,
                           bool reversed) const {
    // The samples after the last whole block read the table, which the ramp reproduces.
    for (std::size_t i = rampBlocks(m_terms, raw, count, out, reversed); i < count; ++i)
        out[reversed ? count - 1 - i : i] = m_table[m_keys.entryOf(raw[i])];
}

} // namespace image_internal

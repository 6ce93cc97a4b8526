// Operations that change a pixel image's stored values from other images of its size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/system/BufferPtr.h"
#include "image/ZubImage.h"
#include "image/internal/SampleKind.h"

using image_internal::withSampleType;

namespace {

/// A real number as a stored value of T: truncated toward zero, clamped to T's range.
template <typename T> T toStored(double value) {
    constexpr double kLow = std::numeric_limits<T>::min();
    constexpr double kHigh = std::numeric_limits<T>::max();
    // The test is negated so that NaN, which fails every comparison, ends up here too. For an
    // 8-bit unsigned T, -3.2 gives 0, 254.9 passes both tests and becomes 254, and 300 gives 255.
    if (!(value > kLow))
        return std::numeric_limits<T>::min(); // also NaN
    if (value >= kHigh)
        return std::numeric_limits<T>::max();
    // Reached only inside T's range; casting a double that does not fit an integer type is
    // undefined.
    return static_cast<T>(std::trunc(value));
}

double scaleOf(const ZubImage& image) {
    return image.valueFactor() * image.rescaleSlope();
}

// The offset is subtracted, so the way back is (real + offset) / scale. With scale 2 and offset
// 10, stored 30 is real 50, and (50 + 10) / 2 is 30 again.
double realOf(const ZubImage& image, double stored) {
    return stored * scaleOf(image) - image.rescaleOffset();
}

/// The locked unfiltered pixels of an image as samples of T; null when it has none.
template <typename T> struct Pixels {
    explicit Pixels(ZubImage& image) : guard(image.pixelBuffer(true)), row(image.bytesPerRow()) {}
    const T* at(int x, int y, int samples) const {
        // The pointer is already a T pointer when row is added, so row counts samples, not bytes.
        // Nothing checks bounds here; callers keep x and y inside the image.
        return reinterpret_cast<const T*>(guard.get()) + static_cast<std::ptrdiff_t>(y) * row + x * samples;
    }
    T* at(int x, int y, int samples) {
        return reinterpret_cast<T*>(guard.get()) + static_cast<std::ptrdiff_t>(y) * row + x * samples;
    }
    // To be tested before at(), which does not check for null itself.
    explicit operator bool() const { return guard.get() != nullptr; }

    util::BufferPtr<std::uint8_t> guard;
    int row;
};

// Type 1 keeps the larger value, type 2 the smaller, and type 0 a running mean in which t already
// stands for count images.
template <typename T> T combineStored(T t, T o, int count, int type) {
    if (type == 1)
        return o > t ? o : t;
    if (type == 2)
        return o < t ? o : t;
    // Count 3, t 10 and o 15 give 45 / 4 = 11, the fraction being dropped; count 0 simply takes o.
    // The 64-bit product cannot overflow for a large count.
    const std::int64_t mean = (std::int64_t(count) * t + o) / (std::int64_t(count) + 1);
    return static_cast<T>(
        std::clamp<std::int64_t>(mean, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Does the work of combineStored for images whose rescaling differs: both samples are compared or
// averaged as real values, and the result is stored in the scale of self, which must be finite and
// not 0.
template <typename T>
T combineReal(T t, T o, int count, int type, const ZubImage& self, const ZubImage& other) {
    const double rt = realOf(self, t);
    const double ro = realOf(other, o);
    const double scale = scaleOf(self);
    const double offset = self.rescaleOffset();
    if (type == 0)
        return toStored<T>(((ro + rt * count) / (count + 1) + offset) / scale);
    // Only a replaced sample is converted back. When t wins or ties it is returned unchanged, so
    // it takes no rounding loss.
    if ((type == 1 && rt < ro) || (type == 2 && ro < rt))
        return toStored<T>((ro + offset) / scale);
    return t;
}

/// A stored value from the log line: exp(ln v) comes back a hair below v, which truncation
/// would turn into v - 1, so values within rounding noise of a whole number take that number.
template <typename T> T extrapolatedStored(double value) {
    // The tolerance is relative but at least 1e-9: 199.99999999999997 becomes 200, while 199.9 is
    // left for toStored to cut to 199. An infinite value fails the test and is clamped there.
    const double whole = std::nearbyint(value);
    if (std::fabs(value - whole) <= 1e-9 * std::max(1.0, std::fabs(whole)))
        value = whole;
    return toStored<T>(value);
}

/// The natural logarithm of a real value, 0 for values whose whole part is not above 0.
double logOf(double real) {
    // This keeps log away from 0 and negative values. A real value of 0.7 counts as 0 and yields
    // 0, the same result as for 1.
    return std::trunc(real) > 0 ? std::log(real) : 0.0;
}

} // namespace

bool ZubImage::sameGeometry(const ZubImage& other) const {
    return m_width == other.m_width && m_height == other.m_height &&
           m_samplesPerPixel == other.m_samplesPerPixel && m_bitsStored == other.m_bitsStored &&
           m_bitsAllocated == other.m_bitsAllocated && m_isSigned == other.m_isSigned &&
           m_monochrome1 == other.m_monochrome1;
}

// Merges other into this image in place. Pixel x meets pixel x + shift of other, and pixels
// without a partner keep their value. For a mean over a series, count is the number of images
// already merged, so it grows by one per call.
bool ZubImage::combine(ZubImage* other, int count, int type, int shift) {
    if (!other || !sameGeometry(*other) || count < 0)
        return false;
    // The sample type is picked from this image alone; sameGeometry has made sure that other has
    // the same bits and sign, so its buffer can be read as the same T.
    return withSampleType(*this, [&](auto sample) {
        using T = decltype(sample);
        Pixels<T> mine(*this);
        Pixels<T> theirs(*other);
        if (!mine || !theirs)
            return false;
        if (type < 0 || type > 2)
            return true;
        // One-byte samples are combined as stored, whatever their rescaling. For wider ones a
        // scale of 0 on both sides gives NaN, which is not 1.0, so that case reaches the check
        // below.
        const bool equalRescale = sizeof(T) == 1 || (m_rescaleOffset == other->m_rescaleOffset &&
                                                     scaleOf(*this) / scaleOf(*other) == 1.0);
        // Real values are turned back through this image's scale, which must not be 0.
        if (!equalRescale && !(std::isfinite(scaleOf(*this)) && scaleOf(*this) != 0))
            return false;
        const int samples = m_samplesPerPixel;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                // With width 10 and shift -2, columns 0 and 1 are skipped; with shift 2, the loop
                // ends at column 8.
                if (x + shift < 0)
                    continue;
                if (x + shift >= m_width)
                    break;
                T* t = mine.at(x, y, samples);
                const T* o = theirs.at(x + shift, y, samples);
                for (int s = 0; s < samples; ++s)
                    t[s] = equalRescale ? combineStored(t[s], o[s], count, type)
                                        : combineReal(t[s], o[s], count, type, *this, *other);
            }
        return true;
    });
}

// Must succeed before extrapolatePair can work, as it supplies the two clones used there.
bool ZubImage::setPair(ZubImage* other) {
    if (!other || !sameGeometry(*other))
        return false;
    m_pairFirst = clone(false);
    m_pairSecond = other->clone(false);
    return true;
}

bool ZubImage::extrapolatePair(double ta, double tb, double t, double threshold) {
    if (!m_pairFirst || !m_pairSecond)
        return false;
    return extrapolate(m_pairFirst.get(), m_pairSecond.get(), ta, tb, t, threshold);
}

// Fits a straight line through the logarithms of a at ta and b at tb, pixel by pixel, and writes
// the exponential of its value at t into this image. Equal times are refused because the slope
// divides by their difference.
bool ZubImage::extrapolate(ZubImage* a, ZubImage* b, double ta, double tb, double t, double threshold) {
    if (!a || !b || ta == tb)
        return false;
    if (a->m_width != b->m_width || a->m_height != b->m_height ||
        a->m_samplesPerPixel != b->m_samplesPerPixel || a->m_bitsStored != b->m_bitsStored)
        return false;
    if (m_width != a->m_width || m_height != a->m_height || m_samplesPerPixel != a->m_samplesPerPixel)
        return false;
    // Results are stored through the scale of a, so only that one must be divisible; the scale of
    // b is just multiplied.
    const double scaleA = scaleOf(*a);
    if (!(std::isfinite(scaleA) && scaleA != 0))
        return false;
    // The three images may differ in sample type, so each gets its own dispatch.
    return withSampleType(*this, [&](auto sample) {
        using T = decltype(sample);
        return withSampleType(*a, [&](auto sampleA) {
            using A = decltype(sampleA);
            return withSampleType(*b, [&](auto sampleB) {
                using B = decltype(sampleB);
                Pixels<T> out(*this);
                Pixels<A> first(*a);
                Pixels<B> second(*b);
                if (!out || !first || !second)
                    return false;
                const int samples = m_samplesPerPixel;
                for (int y = 0; y < m_height; ++y)
                    for (int x = 0; x < m_width; ++x)
                        for (int s = 0; s < samples; ++s) {
                            const double la = logOf(realOf(*a, first.at(x, y, samples)[s]));
                            const double lb = logOf(realOf(*b, second.at(x, y, samples)[s]));
                            // With 100 at time 10 and 50 at time 20, k is about -0.0693, and the
                            // line at t = 0 gives 200.
                            const double k = (la - lb) / (ta - tb);
                            // A positive threshold blanks pixels that fall too slowly: k = -0.0693
                            // gives -69.3, which is kept at threshold 50 but becomes 0 at
                            // threshold 80.
                            const double real = threshold > 0 && k * 1000 > -threshold
                                                    ? 0.0
                                                    : std::exp(k * t + (la - k * ta));
                            out.at(x, y, samples)[s] =
                                extrapolatedStored<T>((real + a->m_rescaleOffset) / scaleA);
                        }
                return true;
            });
        });
    });
}

// Stores half the relative difference of a and b, in hundredths of a percent, into this 16-bit
// image. The caller states the sign of each source, since the raw bits are read as unsigned first.
bool ZubImage::combineBuffers(ZubImage* a, bool aSigned, ZubImage* b, bool bSigned) {
    if (!a || !b || !dynamic_cast<ZubImage16*>(this))
        return false;
    // Both sources are read as 16-bit samples with this image's row pitch: anything else would
    // read past their pixels.
    const auto fits = [this](const ZubImage& source) {
        return source.m_bitsAllocated > 8 && source.m_width == m_width && source.m_height == m_height &&
               source.m_samplesPerPixel == m_samplesPerPixel;
    };
    if (!fits(*a) || !fits(*b) || a->m_bitsStored != b->m_bitsStored)
        return false;
    Pixels<std::int16_t> out(*this);
    Pixels<std::uint16_t> first(*a);
    Pixels<std::uint16_t> second(*b);
    if (!out || !first || !second)
        return false;
    const auto read = [](std::uint16_t raw, bool isSigned) {
        return isSigned ? double(static_cast<std::int16_t>(raw)) : double(raw);
    };
    const int samples = m_samplesPerPixel;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            for (int s = 0; s < samples; ++s) {
                const double ra = realOf(*a, read(first.at(x, y, samples)[s], aSigned));
                const double rb = realOf(*b, read(second.at(x, y, samples)[s], bSigned));
                // Real values 200 and 100 give 100 / 400 * 10000 = 2500, which the slope of 0.01
                // below turns into 25. A first value of 0 or less stores 0, which also avoids
                // dividing by 0.
                out.at(x, y, samples)[s] = ra > 0 ? toStored<std::int16_t>((ra - rb) / (2 * ra) * 10000) : 0;
            }
    setRescaleSlope(0.01);
    setRescaleOffset(0.0);
    return true;
}

// Replaces all samples of a pixel by their mean real value, times scale, as a percentage of
// reference. One-byte images are refused.
bool ZubImage::scaleValues(double scale, double reference) {
    if (reference == 0 || !std::isfinite(reference))
        return false;
    return withSampleType(*this, [&](auto sample) {
        using T = decltype(sample);
        if constexpr (sizeof(T) == 1) {
            return false;
        } else {
            Pixels<T> pixels(*this);
            if (!pixels)
                return false;
            // With 12 bits stored, f is 40.96, so 50 % is stored as 2048 and 100 % as 4095 instead
            // of 4096.
            const double f = std::ldexp(1.0, m_bitsStored) / 100.0;
            // 100 % would be 2^bits, one past the range of the bits stored.
            const double top =
                std::min<double>(std::ldexp(1.0, m_bitsStored) - 1, std::numeric_limits<T>::max());
            const int samples = m_samplesPerPixel;
            for (int y = 0; y < m_height; ++y)
                for (int x = 0; x < m_width; ++x) {
                    T* p = pixels.at(x, y, samples);
                    double mean = 0;
                    for (int s = 0; s < samples; ++s)
                        mean += realOf(*this, p[s]);
                    mean /= samples;
                    const double percent = std::clamp(mean * scale / reference * 100, 0.0, 100.0);
                    const T stored = toStored<T>(std::min(std::trunc(percent * f), top));
                    for (int s = 0; s < samples; ++s)
                        p[s] = stored;
                }
            // The new slope may be set only after the loop, because realOf reads the old slope and
            // offset for every pixel.
            setRescaleSlope(1 / f);
            setRescaleOffset(0.0);
            return true;
        }
    });
}

#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/// Numeric conventions shared by the geometry of points, segments and boxes. Results of these
/// operations are stored in annotation files and shown as measured values, so the constants
/// and the rounding rule are kept exactly as the stored data was made with.
namespace geometry {

/// The general tolerance of length, determinant and equality tests.
inline constexpr double kTolerance = 1e-6;
/// The smallest normal double: the test for "no length at all".
inline constexpr double kDoubleMin = std::numeric_limits<double>::min();
/// The spacing of doubles at 1.0: the test for "no extent" in the segment hit test.
inline constexpr double kDoubleEpsilon = std::numeric_limits<double>::epsilon();
inline constexpr double kPi = 3.141592653589793;
/// Degrees to radians where the stored results were made with this factor.
inline constexpr double kDegreesToRadians = 0.017453292519943295;

/// Saturates to the 32-bit range, so that coordinate sums near the limits stay defined.
constexpr std::int32_t clampToInt(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

/// x reflected about the line at `axis` (axis − x), held to the 32-bit range: coordinates from
/// files may lie at its ends, where the plain difference would overflow. The axis is wide so
/// that a reflection about a centre c can pass 2c.
constexpr std::int32_t reflect(std::int64_t axis, std::int32_t x) {
    return clampToInt(axis - x);
}

/// (a + b) / 2 as plain ints give it (truncated towards zero), summed in 64 bits so that it is
/// defined for any two coordinates.
constexpr std::int32_t middle(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
}

/// −x held to the 32-bit range (−INT_MIN gives INT_MAX).
constexpr std::int32_t negate(std::int32_t x) {
    return reflect(0, x);
}

/// Drops the fraction (towards zero). NaN gives 0 and values beyond the 32-bit range give
/// the nearest limit, where a plain conversion would be undefined.
inline std::int32_t truncateToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

/// Rounds half away from zero by adding or subtracting 0.5 and dropping the fraction, the
/// form the stored coordinates were rounded with (it differs from std::round just below 0.5).
inline std::int32_t roundToInt(double v) {
    return truncateToInt(v >= 0 ? v + 0.5 : v - 0.5);
}

/// The parameter of the foot of the perpendicular from (px, py) on the line from (x1, y1) to
/// (x2, y2): 0 at the first end, 1 at the second. The caller makes sure the line has a length.
inline double footParameter(double x1, double y1, double x2, double y2, double px, double py) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return -((y1 - py) * dy + (x1 - px) * dx) / (dx * dx + dy * dy);
}

} // namespace geometry

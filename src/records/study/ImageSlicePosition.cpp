// Where an image lies in its stack, for ordering and cutting series.
#include <algorithm>
#include <array>
#include <cmath>

#include "records/study/ImageInfo.h"

namespace {

// Applied alike to differences of time, slice location and position.
constexpr double kSmallestStep = 0.001;
constexpr int kImageTime = attributeIndex(ImageAttribute::ImageTime);
constexpr int kSliceLocation = attributeIndex(ImageAttribute::SliceLocation);
constexpr int kImagePosition = attributeIndex(ImageAttribute::ImagePosition);

// The limit itself is kept: 0.0005 becomes 0, while 0.001 and -0.001 stay.
double zeroWhenSmall(double distance) {
    return std::fabs(distance) < kSmallestStep ? 0.0 : distance;
}

} // namespace

// Single-valued attributes go into z with x and y zero, so a caller can treat every supported
// attribute as a point. On false the outputs are not written.
bool ImageInfo::getSortPosition(int attribute, double& x, double& y, double& z) const {
    const ImageHeader* header = getHeader();
    if (!header)
        return false;
    switch (attribute) {
    case kImageTime:
        x = y = 0;
        z = header->imageTime;
        return true;
    case kSliceLocation:
        x = y = 0;
        z = header->sliceLocation;
        return true;
    case kImagePosition:
        x = header->position[0];
        y = header->position[1];
        z = header->position[2];
        return true;
    default:
        return false;
    }
}

// The distance is signed, this record minus the other. The axis code is 1 for image time, 0 for
// slice location, and 4, 3 or 2 for x, y or z; positions (0, 0, 10) and (0, 0, 5) give axis 2 and
// distance 5. On false neither output is written.
bool ImageInfo::compareSlicePosition(const ImageInfo& other, int attribute, int& axis, double& distance,
                                     int preferredAxis) const {
    const ImageHeader* mine = getHeader();
    const ImageHeader* theirs = other.getHeader();
    if (!mine || !theirs)
        return false;
    if (attribute == kImageTime || attribute == kSliceLocation) {
        axis = attribute == kImageTime ? 1 : 0;
        distance = zeroWhenSmall(attribute == kImageTime ? mine->imageTime - theirs->imageTime
                                                         : mine->sliceLocation - theirs->sliceLocation);
        return true;
    }
    if (attribute != kImagePosition)
        return false;
    struct Difference {
        double value;
        int axis;
    };
    Difference d[3] = {{mine->position[0] - theirs->position[0], 4},
                       {mine->position[1] - theirs->position[1], 3},
                       {mine->position[2] - theirs->position[2], 2}};
    // Ascending by magnitude; equal magnitudes keep x, y, z, so the later counts as larger.
    std::stable_sort(std::begin(d), std::end(d), [](const Difference& a, const Difference& b) {
        return std::fabs(a.value) < std::fabs(b.value);
    });
    const Difference& largest = d[2];
    const Difference& second = d[1];
    axis = largest.axis;
    distance = zeroWhenSmall(largest.value);
    // When the two largest differences are nearly equal, the preferred axis may win, so a caller
    // passing an earlier axis can stay on it. With x 3.0, y 2.995, a tolerance of 0.01 and
    // preferred axis 3, the result is axis 3 and distance 2.995. A preferred axis of -1 means no
    // preference.
    if (std::fabs(largest.value) - std::fabs(second.value) <= m_positionTolerance && preferredAxis != -1 &&
        preferredAxis != largest.axis && preferredAxis == second.axis) {
        axis = second.axis;
        distance = second.value;
    }
    return true;
}

namespace {

/// Whether two records differ in a header value that either may lack: when exactly one holds
/// it, or any of the coordinates that values gives differ by more than the tolerance.
template <typename Has, typename Values>
bool headerValuesDiffer(const ImageInfo& a, const ImageInfo& b, Has has, Values values, double tolerance) {
    const bool mine = (a.*has)();
    if (mine != (b.*has)())
        return true;
    // Two records that both lack the value count as equal.
    if (!mine)
        return false;
    // The headers are dereferenced unchecked, so has may be true only for a record that has a
    // header.
    const auto first = values(*a.getHeader());
    const auto second = values(*b.getHeader());
    // Each coordinate is tested alone, not the length of the difference: with a tolerance of 0.01,
    // points that lie 0.009 apart on all three axes still count as equal.
    for (std::size_t i = 0; i < first.size(); ++i)
        if (std::fabs(first[i] - second[i]) > tolerance)
            return true;
    return false;
}

} // namespace

// The accuracy bounds each of the six direction components; it is not an angle.
bool ImageInfo::orientationDiffers(const ImageInfo& other, double accuracy) const {
    return headerValuesDiffer(
        *this, other, &ImageInfo::hasOrientation,
        [](const ImageHeader& h) {
            return std::array<double, 6>{h.rowDirection[0],    h.rowDirection[1],    h.rowDirection[2],
                                         h.columnDirection[0], h.columnDirection[1], h.columnDirection[2]};
        },
        accuracy);
}

// Uses the caller's tolerance, not m_positionTolerance, which only compareSlicePosition reads
// here.
bool ImageInfo::positionDiffers(const ImageInfo& other, double tolerance) const {
    return headerValuesDiffer(
        *this, other, &ImageInfo::hasImagePosition,
        [](const ImageHeader& h) {
            return std::array<double, 3>{h.position[0], h.position[1], h.position[2]};
        },
        tolerance);
}

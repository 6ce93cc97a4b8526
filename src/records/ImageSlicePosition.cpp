// Where an image lies in its stack, for ordering and cutting series.
#include <algorithm>
#include <cmath>

#include "records/ImageInfo.h"

namespace {

// Differences smaller than this count as zero: 0.0004 becomes 0.0, while 0.002 is kept.
constexpr double kSmallestStep = 0.001;
// These are compile-time constants because getSortPosition() uses them as case labels.
constexpr int kImageTime = attributeIndex(ImageAttribute::ImageTime);
constexpr int kSliceLocation = attributeIndex(ImageAttribute::SliceLocation);
constexpr int kImagePosition = attributeIndex(ImageAttribute::ImagePosition);

double zeroWhenSmall(double distance) {
    return std::fabs(distance) < kSmallestStep ? 0.0 : distance;
}

} // namespace

// A time or slice location goes into z with x and y zero, so one-dimensional and spatial positions
// share one form. On false the outputs are untouched.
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

// The axis tells what the distance was measured on: 0 slice location, 1 image time, 2 z, 3 y, 4 x.
// The distance is this record minus the other, so it is negative when this one lies lower. On
// false neither output is written.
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
    // Differences of 3, 0 and -5 in x, y and z sort to 0, 3, -5, which gives axis 2 and distance
    // -5.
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
    // In an oblique stack two axes can change almost equally, and the larger could alternate
    // between pairs. Within the tolerance the preferred axis therefore wins if it is the second
    // largest. With tolerance 0.1, x 5.00 and y 4.95 give axis 4, but axis 3 and 4.95 when 3 is
    // preferred; -1 means no preference.
    if (std::fabs(largest.value) - std::fabs(second.value) <= m_positionTolerance && preferredAxis != -1 &&
        preferredAxis != largest.axis && preferredAxis == second.axis) {
        axis = second.axis;
        distance = second.value;
    }
    return true;
}

bool ImageInfo::orientationDiffers(const ImageInfo& other, double accuracy) const {
    const bool mine = hasOrientation();
    const bool theirs = other.hasOrientation();
    // An orientation known on one side only counts as different; unknown on both sides counts as
    // equal.
    if (mine != theirs)
        return true;
    if (!mine)
        return false;
    const ImageHeader& a = *getHeader();
    const ImageHeader& b = *other.getHeader();
    // Each component is compared by itself, so a reversed row or column direction also counts as
    // different.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.rowDirection[i] - b.rowDirection[i]) > accuracy ||
            std::fabs(a.columnDirection[i] - b.columnDirection[i]) > accuracy)
            return true;
    return false;
}

#pragma once

class ImageInfo;
class LineSegment;

/// Two widths measured across a reference axis: the extent of each width segment along the
/// perpendicular of the axis. The Evans index and the cardiothoracic ratio measure alike.
struct AxisWidths {
    bool calibrated = false;
    double first = 0;
    double second = 0; ///< 0 when the second segment has no length
};

/// The widths of the two segments across the axis, in millimetres when both pixel spacings are
/// known, else pixels, over the rate.
AxisWidths measureAxisWidths(const ImageInfo& image, const LineSegment& axis, const LineSegment& first,
                             const LineSegment& second, double rate);

/*
 * Measures outlined regions of an image: it turns display geometry into image pixels, walks the
 * pixels inside, and keeps area, axes and value statistics for the text getters. Each measure
 * operation begins by settling which image is read and at what spacing. It then fills a walk
 * description that runWalk applies to one image, a pixel provider or the members of a joined
 * image. Results live in member fields shared by all operations, so each operation clears the ones
 * it fills before its walk can fail. The text getters read those fields afterwards, and getQlvText
 * also writes two of them.
 */
#include "measure/MeasureROI.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "core/geometry/GeometryMath.h"
#include "core/geometry/LineSegment.h"
#include "image/ValueStatistics.h"
#include "image/ZubImage.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSettings.h"
#include "records/study/ImageInfo.h"
#include "records/study/PlaneMapping.h"
#include "records/study/StudyInfo.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

// The double machine epsilon, used as the threshold below which a rate or a long axis counts as
// zero, since both are divisors later.
constexpr double kMeasureROIEpsilon = 2.220446049250313e-16;
constexpr double kPi = 3.141592653589793;
/// The plane index that asks a plane-info provider for the plane the record shows.
constexpr int kMeasureROIShownPlane = INT_MIN;
/// Images and their joined members lie within this many pixels of the origin.
constexpr double kImageReach = 1 << 26;

/// Which spacing pair a measurement reads.
enum SpacingKind { kPixelSpacing, kAltSpacing, kPerimeterSpacing };

Rect offsetRect(Rect r, Point by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

/// A rectangle from a file can reach far past any image, beyond the coordinates the pixel walk
/// takes. It is cut to the box that the image reach, turned back about the centre, spans:
/// every image pixel inside the turned rectangle stays inside, and the sides that cross
/// images are the same lines. A centre beyond the reach leaves it as it is.
Rect withinImageReach(Rect rect, int angle, Point centre) {
    // The sides are widened to double before std::abs, because the absolute value of INT_MIN does
    // not fit in an int. A rectangle already within the reach returns unchanged, so ordinary
    // measurements skip the trigonometry.
    if (std::max({std::abs(double(rect.left)), std::abs(double(rect.top)), std::abs(double(rect.right)),
                  std::abs(double(rect.bottom))}) < kImageReach)
        return rect;
    // With the centre inside the reach, the turned corners below stay under about 2.6e8 pixels
    // from the origin, so the casts back to int cannot overflow.
    if (std::max(std::abs(double(centre.x)), std::abs(double(centre.y))) >= kImageReach)
        return rect;
    // The angle is negated because the image box is turned into the rectangle's own unturned
    // frame, where its sides can be compared directly with left, top, right and bottom.
    const double a = -angle * kPi / 180, c = std::cos(a), s = std::sin(a);
    // These grow into the bounding box of the four turned corners. The first corner sets all four
    // sides, so the initial zeros never take part in a minimum or maximum.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const double x : {-kImageReach, kImageReach}) {
        for (const double y : {-kImageReach, kImageReach}) {
            // A plain rotation about the centre. At angle 0 it gives x and y back, so sides at
            // -2000000000 and 2000000000 are cut to -67108864 and 67108864, while sides at 10 and
            // 20 stay as they are.
            const double tx = centre.x + (x - centre.x) * c - (y - centre.y) * s;
            const double ty = centre.y + (x - centre.x) * s + (y - centre.y) * c;
            left = first ? tx : std::min(left, tx);
            right = first ? tx : std::max(right, tx);
            top = first ? ty : std::min(top, ty);
            bottom = first ? ty : std::max(bottom, ty);
            first = false;
        }
    }
    // Low sides are rounded down and high sides up, so rounding can only enlarge the box and never
    // cuts off a pixel at its edge.
    return {std::max(rect.left, static_cast<int>(std::floor(left))),
            std::max(rect.top, static_cast<int>(std::floor(top))),
            std::min(rect.right, static_cast<int>(std::ceil(right))),
            std::min(rect.bottom, static_cast<int>(std::ceil(bottom)))};
}

} // namespace

/// The measurement's image, spacing and value conversion, settled before the geometry.
struct MeasureROI::Start {
    // The image whose pixels and spacing are read: the one passed in, or the mapping's source when
    // a plane mapping applies. It is borrowed, not owned.
    const ImageInfo* measured = nullptr;
    PlaneMapping mapping;
    bool mapped = false;
    // The spacing along x and y that turns pixel extents into lengths. Both are 1.0 when the image
    // has no usable spacing, which makes lengths come out in pixels.
    double sx = 1.0;
    double sy = 1.0;
    bool applySuv = false;
    double suvFactor = 1.0;
    int peakMode = 0;
    // The PEAK sizes in pixels, derived from the configured size and sy, so they are right only
    // once the spacing has been read.
    int peakHalf = 0;
    int peakFull = 0;
};

/// One region walk: the shape and what the image's statistics operation is told.
struct MeasureROI::Walk {
    enum Shape { kEllipse, kRectangle, kPolygonPeak, kPolygon } shape = kPolygon;
    // The rectangle, angle and centre serve the ellipse and rectangle shapes; the two polygon
    // shapes read points instead.
    Rect rect;
    int angle = 0;
    Point centre;
    // Borrowed from the caller, as are the output pointers below, so the lists and fields behind
    // them must outlive the walk.
    const std::vector<Point>* points = nullptr;
    int peakMode = 0;
    int peakHalf = 0;
    int peakFull = 0;
    bool applySuv = false;
    double factor = 1.0;
    std::vector<double>* values = nullptr;
    double* peak = nullptr;
    // Handed only to pixel provider calls; a walk over a decoded image leaves the flag behind it
    // alone.
    bool* providerFlag = nullptr;

    /// The walk over one image (or its provider) with the geometry moved by offset.
    template <typename Source>
    bool run(Source& source, Point offset, std::int32_t& count, double& sum) const {
        switch (shape) {
        case kEllipse:
        case kRectangle: {
            // The ellipse and rectangle calls report no count, so it is taken from how far the
            // value list grew: 500 values before and 620 after add 120. The list is therefore not
            // cleared between the members of a joined image.
            const std::size_t before = values->size();
            const bool ok =
                collect(source, offsetRect(rect, offset), {centre.x + offset.x, centre.y + offset.y}, sum);
            count += static_cast<std::int32_t>(values->size() - before);
            return ok;
        }
        case kPolygonPeak:
            return polygonPeak(source, offset, count, sum);
        default:
            return polygon(source, offset, count, sum);
        }
    }

private:
    // The overloads below are chosen by the type of source, which lets run be written once for
    // images and providers although the provider calls take an extra flag.
    bool collect(ZubImage& image, Rect r, Point c, double& sum) const {
        return shape == kEllipse ? image.collectEllipseValues(*values, sum, *peak, r, angle, c, peakMode,
                                                              peakHalf, peakFull, applySuv, factor)
                                 : image.collectRectangleValues(*values, sum, *peak, r, angle, c, peakMode,
                                                                peakHalf, peakFull, applySuv, factor);
    }
    bool collect(ImageInfo::PixelProvider& provider, Rect r, Point c, double& sum) const {
        return shape == kEllipse
                   ? provider.collectEllipseValues(*values, sum, *peak, r, angle, c, peakMode, peakHalf,
                                                   peakFull, applySuv, factor, *providerFlag)
                   : provider.collectRectangleValues(*values, sum, *peak, r, angle, c, peakMode, peakHalf,
                                                     peakFull, applySuv, factor, *providerFlag);
    }
    bool polygonPeak(ZubImage& image, Point offset, std::int32_t& count, double& sum) const {
        return image.collectPolygonPeakValues(*values, count, sum, *peak, *points, offset, peakMode, peakHalf,
                                              peakFull, applySuv, factor);
    }
    bool polygonPeak(ImageInfo::PixelProvider& provider, Point offset, std::int32_t& count,
                     double& sum) const {
        return provider.collectPolygonPeakValues(*values, count, sum, *peak, *points, offset, peakMode,
                                                 peakHalf, peakFull, applySuv, factor, *providerFlag);
    }
    // The plain polygon takes no PEAK or SUV arguments, so its values are collected without the
    // factor and the peak field is not written.
    bool polygon(ZubImage& image, Point offset, std::int32_t& count, double& sum) const {
        return image.collectPolygonValues(*values, count, sum, *points, offset);
    }
    bool polygon(ImageInfo::PixelProvider& provider, Point offset, std::int32_t& count, double& sum) const {
        return provider.collectPolygonValues(*values, count, sum, *points, offset, *providerFlag);
    }
};

// The steps every measurement shares.

bool MeasureROI::begin(const ImageInfo& image, double rate, bool areaOnly, Start& start) {
    // The SUV type and the valid mark are cleared before the first early return. A measurement
    // that fails then leaves the object invalid, and the getters that test m_valid give no text
    // from an earlier one.
    m_suvType = 0;
    m_valid = false;
    m_areaOnly = areaOnly;
    // Later steps divide by the rate, so one that is practically zero ends the measurement here,
    // before points, area or values are touched.
    if (std::fabs(rate) < kMeasureROIEpsilon)
        return false;
    start.measured = &image;
    // A mapping counts only when the image reports one and it names a source; otherwise the image
    // itself is measured.
    start.mapped =
        image.getPlaneInfo(start.mapping, kMeasureROIShownPlane) && start.mapping.source != nullptr;
    if (start.mapped) {
        // A mapping without a shown image gets the one passed in, so the field is set before
        // mapRect or mapPoints is called.
        if (!start.mapping.shown)
            start.mapping.shown = &image;
        start.measured = start.mapping.source;
    }
    return true;
}

namespace {

// Picks the spacing pair by kind. The alternative pair serves kAltSpacing, and the perimeter on
// ultrasound, where it is not divided by ten; a perimeter on other images turns 0.5 into 0.05.
void readSpacing(const ImageInfo& image, int kind, double& sx, double& sy, bool& calibrated) {
    if (kind == kAltSpacing || (kind == kPerimeterSpacing && image.isUltrasound())) {
        sx = image.getAltPixelSpacingX(true);
        sy = image.getAltPixelSpacingY(true);
    } else {
        sx = image.getPixelSpacingX(true);
        sy = image.getPixelSpacingY(true);
        if (kind == kPerimeterSpacing) {
            // The perimeter measures in centimetres.
            sx /= 10;
            sy /= 10;
        }
    }
    // One missing spacing makes both 1.0: 0.5 and 0 become 1.0 and 1.0 with calibrated false.
    // Keeping the known one would mix units between the axes, and a zero would make every area
    // zero and break the division by sy in readConversion.
    calibrated = sx != 0 && sy != 0;
    if (!calibrated)
        sx = sy = 1.0;
}

/// SUV and PEAK as the statistics operation is told them: the image's SUV display with the
/// patient's factor, and the PEAK disc's radii in pixels.
void readConversion(const ImageInfo& image, double sy, int& suvType, bool& applySuv, double& factor,
                    int& peakMode, int& half, int& full) {
    // suvType is written only when a factor is found, so the caller's 0 from begin stands for
    // values that are not SUV.
    const MeasureSettings& settings = getMeasureSettings();
    applySuv = false;
    factor = 1.0;
    // hasImage is tested first because the pixel image is dereferenced for its value factor in the
    // next condition.
    if (image.showsSuv() && image.hasImage()) {
        double suv = 1.0;
        if (MeasureROI::getSuvFactor(image, suv, image.getPixelImage()->valueFactor())) {
            suvType = settings.suvMode;
            applySuv = true;
            factor = suv;
        }
    }
    // The PEAK size is divided by the vertical spacing: a size of 10 at 0.5 per pixel gives 20, so
    // half is 10 and full is 20. sy cannot be zero here because readSpacing has replaced a zero by
    // 1.0.
    const double f = settings.roiPeakSize / sy;
    peakMode = settings.roiPeakMode;
    half = geometry::roundToInt(f / 2);
    full = geometry::roundToInt(f);
}

} // namespace

// Shared start of the point-list measures. It changes both points and rate for the caller: points
// end up in image pixels, while rate stays in use for axes and outlines, which are still in
// display coordinates.
bool MeasureROI::beginPoints(const ImageInfo& image, std::vector<Point>& points, double& rate,
                             int spacingKind, Start& start) {
    if (!begin(image, rate, false, start))
        return false;
    if (start.mapped) {
        // The points are mapped with the rate as it arrived; only then is it multiplied by the
        // mapping's scale. Swapping the two lines would apply the scale to the points' conversion
        // as well.
        start.mapping.mapPoints(points, rate);
        rate *= start.mapping.scale;
    } else {
        // Without a mapping the rate alone leads back to image pixels: at rate 2 the point (100,
        // 50) becomes (50, 25).
        for (Point& p : points)
            p = {geometry::roundToInt(p.x / rate), geometry::roundToInt(p.y / rate)};
    }
    // The spacing comes from the measured image, which can differ from the one passed in when a
    // mapping applies.
    readSpacing(*start.measured, spacingKind, start.sx, start.sy, m_calibrated);
    return true;
}

// Chooses the pixel source for a walk: the members of a joined image, else the pixel provider,
// else the decoded image. Values and sum build up across members, so the statistics cover the
// whole joined region.
bool MeasureROI::runWalk(const ImageInfo& image, const Walk& walk, std::int32_t& count, double& sum) {
    const int layout = image.getTileLayout();
    if (layout == 1 || layout == 2) {
        // The image itself, then each member, each in its own pixel coordinates.
        std::vector<const ImageInfo*> members = {&image};
        members.insert(members.end(), image.getFrames().begin(), image.getFrames().end());
        bool any = false;
        // The distance from the start of the joined image to the current member, along x for
        // layout 1 and along y for layout 2.
        int along = 0;
        for (const ImageInfo* member : members) {
            // A member without pixels fails the whole walk, even after earlier members have added
            // values. The caller then returns false and the measurement stays invalid.
            ZubImage* pixels = member->getPixelImage();
            if (!pixels)
                return false;
            const int across = geometry::roundToInt(member->getTileOffsetAcross());
            // The offset is negative because it moves the shape into the member's own coordinates.
            // With two members 512 pixels wide in layout 1, the second gets x offset -512, so a
            // point at x 600 falls on its column 88.
            const Point offset = layout == 1 ? Point{-along, -across} : Point{-across, -along};
            // A polygon walk counts every pixel of the shape, those beside the member too, so
            // each member counts the whole shape: the area takes one walk's count.
            std::int32_t memberCount = 0;
            // The walk stands before the test of any, so every member is walked and adds its
            // values; with the operands swapped, members after the first success would be skipped.
            if (walk.run(*pixels, offset, memberCount, sum) && !any) {
                count += memberCount;
                any = true;
            }
            // Advanced only after the member's walk, since a member's offset is the sum of the
            // sizes before it.
            along += layout == 1 ? pixels->width() : pixels->height();
        }
        return any;
    }
    // A provider takes precedence over the decoded image when an image has both.
    if (ImageInfo::PixelProvider* provider = image.getPixelProvider())
        return walk.run(*provider, {0, 0}, count, sum);
    // With neither a provider nor a decoded image the walk reports failure.
    ZubImage* pixels = image.getPixelImage();
    return pixels && walk.run(*pixels, {0, 0}, count, sum);
}

Rect MeasureROI::normalised(Rect r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

double MeasureROI::medianOf(const std::vector<double>& values) {
    // By selection: the upper middle value, and for an even count the largest value below it.
    const std::size_t n = values.size();
    if (n == 0)
        return 0;
    // Selection reorders its input, so it works on a copy and the collected values keep the order
    // in which the walk added them.
    m_scratch.assign(values.begin(), values.end());
    const auto middle = m_scratch.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(m_scratch.begin(), middle, m_scratch.end());
    if (n % 2)
        return *middle;
    // nth_element leaves nothing greater than the middle value in front of it, so the largest of
    // that part is the lower middle value. For 4, 1, 3, 2 the middle value is 3, the largest below
    // it is 2, and the median is 2.5.
    return (*std::max_element(m_scratch.begin(), middle) + *middle) / 2;
}

void MeasureROI::finishStatistics(double sum, bool withSpread) {
    const std::size_t n = m_values.size();
    // An empty region would divide by zero below. Returning here leaves the statistics at the
    // zeros the callers set before the walk.
    if (n == 0)
        return;
    m_median = medianOf(m_values);
    m_total = sum;
    m_mean = sum / static_cast<double>(n);
    // Comes after the mean, which it takes as input. Without the spread, minimum, maximum and SD
    // keep the callers' zeros.
    if (withSpread)
        calcMaxMinStdDev(m_values, m_mean, m_maximum, m_minimum, m_sd);
}

// The common end of every successful path, including the early ones for an empty extent or an
// area-only request. It returns true so that callers can return its result directly.
bool MeasureROI::finish(const ImageInfo& image) {
    markMeasured(image);
    return true;
}

void MeasureROI::setAxes(bool withAxes, const LineSegment& axis1, const LineSegment& axis2, double sx,
                         double sy, double rate) {
    // Without axes both lengths become 0, so none remain from an earlier measurement. The first
    // axis is taken as the long one without comparing them, so the caller decides the order.
    m_axesValid = withAxes;
    // The axes are in display coordinates, hence the division by rate: a horizontal axis of 200 at
    // spacing 0.5 and rate 2 is 50 long.
    m_longAxis = withAxes ? axis1.getLength(sx, sy) / rate : 0;
    m_shortAxis = withAxes ? axis2.getLength(sx, sy) / rate : 0;
}

// The caller still has to set the shape and its geometry. The walk points into this object's own
// fields and writes its results there, so those fields must be cleared before it runs.
MeasureROI::Walk MeasureROI::statisticsWalk(const Start& start) {
    Walk walk;
    walk.peakMode = start.peakMode;
    walk.peakHalf = start.peakHalf;
    walk.peakFull = start.peakFull;
    walk.applySuv = start.applySuv;
    walk.factor = start.suvFactor;
    walk.values = &m_values;
    walk.peak = &m_peak;
    walk.providerFlag = &m_providerFlag;
    return walk;
}

// Ellipse and rectangle.

bool MeasureROI::measureEllipse(const ImageInfo& image, Rect rect, double rate, bool areaOnly, int angle,
                                Point centre) {
    return ellipseOrRect(image, rect, rate, areaOnly, angle, centre, false);
}

bool MeasureROI::measureRect(const ImageInfo& image, Rect rect, double rate, bool areaOnly, int angle,
                             Point centre) {
    return ellipseOrRect(image, rect, rate, areaOnly, angle, centre, true);
}

bool MeasureROI::ellipseOrRect(const ImageInfo& image, Rect rect, double rate, bool areaOnly, int angle,
                               Point centre, bool rectangle) {
    Start start;
    if (!begin(image, rate, areaOnly, start))
        return false;
    if (start.mapped) {
        // The rectangle is mapped with the rate as it arrived, and the scale goes into the rate
        // afterwards. Unlike mapped points, the rectangle is still divided by the new rate below.
        rect = start.mapping.mapRect(rect, rate);
        rate *= start.mapping.scale;
    }
    const ImageInfo& measured = *start.measured;
    readSpacing(measured, kPixelSpacing, start.sx, start.sy, m_calibrated);
    m_axesValid = false;
    // Cleared ahead of the early finishes below, so an empty or area-only measurement shows zeros
    // instead of figures from an earlier one.
    m_area = m_minimum = m_maximum = m_mean = m_median = m_sd = m_peak = m_longAxis = m_shortAxis = m_total =
        0;
    m_values.clear();
    // Must follow readSpacing, because the PEAK size is divided by sy.
    readConversion(measured, start.sy, m_suvType, start.applySuv, start.suvFactor, start.peakMode,
                   start.peakHalf, start.peakFull);

    // A rectangle drawn from right to left or upwards gets its sides swapped, so only one without
    // width or height reaches the early finish below.
    rect = normalised(rect);
    // Sides of a rectangle from a file can span the whole 32-bit range.
    const double w = double(rect.right) - rect.left;
    const double h = double(rect.bottom) - rect.top;
    // An empty rectangle is still a valid measurement with area 0. Its axes stay invalid, so
    // getValueText refuses the axis kinds but writes the area.
    if (w <= 0 || h <= 0)
        return finish(measured);
    // The axes ordered by their length: with unequal spacings the wider pixel extent can be the
    // shorter one.
    const double a = w * start.sx / rate;
    // A width of 100 at spacing 0.5 and a height of 80 at spacing 1.0, at rate 1, give 50 and 80,
    // so the long axis is the height although it spans fewer pixels.
    const double b = h * start.sy / rate;
    m_longAxis = std::max(a, b);
    m_shortAxis = std::min(a, b);
    m_axesValid = true;
    // The area comes from the axes, not from counted pixels, so it does not depend on which edge
    // pixels the walk takes. Axes of 80 and 50 give 4000 for a rectangle and 40 * 25 * pi, about
    // 3141.59, for an ellipse.
    m_area = rectangle ? m_longAxis * m_shortAxis : (m_longAxis / 2) * (m_shortAxis / 2) * kPi;
    // An area-only request ends before any pixel is read, so it works for an image without pixels
    // and leaves the value list empty.
    if (areaOnly)
        return finish(measured);

    Walk walk = statisticsWalk(start);
    if (rectangle) {
        walk.shape = Walk::kRectangle;
        walk.centre = ImageInfo::unzoomPoint(rate, centre);
        // The centre has to be set first, because withinImageReach turns the image box about it.
        walk.rect = withinImageReach(ImageInfo::unzoomRect(rate, rect), angle, walk.centre);
    } else {
        walk.shape = Walk::kEllipse;
        walk.rect = {geometry::roundToInt(rect.left / rate), geometry::roundToInt(rect.top / rate),
                     geometry::roundToInt(rect.right / rate), geometry::roundToInt(rect.bottom / rate)};
        walk.centre = centre;
    }
    walk.angle = angle;
    // runWalk needs a count to add to, but it is not used here since the area is already known.
    std::int32_t count = 0;
    double sum = 0;
    // A failed walk leaves area and axes filled in, but the measurement is not marked, so the
    // texts that test m_valid stay empty.
    if (!runWalk(measured, walk, count, sum))
        return false;
    finishStatistics(sum, true);
    return finish(measured);
}

// Point lists.

bool MeasureROI::measurePolygon(const ImageInfo& image, std::vector<Point>& points, double rate,
                                bool withAxes, const LineSegment& axis1, const LineSegment& axis2) {
    Start start;
    if (!beginPoints(image, points, rate, kPixelSpacing, start))
        return false;
    const ImageInfo& measured = *start.measured;
    // The axes are missing from this list because setAxes below writes them in either case.
    m_area = m_minimum = m_maximum = m_mean = m_median = m_sd = m_peak = m_total = 0;
    m_values.clear();
    readConversion(measured, start.sy, m_suvType, start.applySuv, start.suvFactor, start.peakMode,
                   start.peakHalf, start.peakFull);
    // By now beginPoints has included any mapping scale in rate, which the axis lengths need.
    setAxes(withAxes, axis1, axis2, start.sx, start.sy, rate);

    Walk walk = statisticsWalk(start);
    walk.shape = Walk::kPolygonPeak;
    walk.points = &points;
    std::int32_t count = 0;
    double sum = 0;
    if (!runWalk(measured, walk, count, sum))
        return false;
    // A free outline has no formula, so its area is the number of pixels times the area of one:
    // 1200 pixels at 0.5 by 0.5 give 300. On a joined image the count is that of one member's
    // walk.
    m_area = count * start.sx * start.sy;
    // Minimum, maximum and SD are computed only when the measured image is decoded; values from a
    // provider alone give total, mean and median.
    finishStatistics(sum, measured.hasImage());
    return finish(measured);
}

namespace {

/// A walk of the plain polygon values (no PEAK, no SUV) over points.
template <typename W>
W polygonWalk(const std::vector<Point>& points, std::vector<double>& values, double& peak,
              bool& providerFlag) {
    // The type is a template parameter because Walk is a private nested type that a function
    // outside the class cannot name; the calling member passes it in. PEAK and SUV fields keep
    // their defaults, which switch both off.
    W walk;
    walk.shape = W::kPolygon;
    walk.points = &points;
    walk.values = &values;
    walk.peak = &peak;
    walk.providerFlag = &providerFlag;
    return walk;
}

} // namespace

// Fills the area, the axes and the value list, but does not run finishStatistics. It expects
// points already in image pixels and the rate as beginPoints left it.
bool MeasureROI::walkOutlineArea(const std::vector<Point>& points, double rate, bool withAxes,
                                 const LineSegment& axis1, const LineSegment& axis2, const Start& start) {
    m_area = 0;
    m_values.clear();
    setAxes(withAxes, axis1, axis2, start.sx, start.sy, rate);
    std::int32_t count = 0;
    double sum = 0;
    if (!runWalk(*start.measured, polygonWalk<Walk>(points, m_values, m_peak, m_providerFlag), count, sum))
        return false;
    // Reached only after a successful walk, so a failure leaves the area at 0.
    m_area = count * start.sx * start.sy;
    return true;
}

bool MeasureROI::measurePerimeter(const ImageInfo& image, std::vector<Point>& points,
                                  const std::vector<Point>& outline, double rate, bool withAxes,
                                  const LineSegment& axis1, const LineSegment& axis2) {
    Start start;
    if (!beginPoints(image, points, rate, kPerimeterSpacing, start))
        return false;
    const ImageInfo& measured = *start.measured;
    // Cleared before the walk, so a failed measurement does not keep an earlier length.
    m_perimeterLength = 0;
    if (!walkOutlineArea(points, rate, withAxes, axis1, axis2, start))
        return false;
    // points served for the area; the length follows outline, which is not converted to image
    // pixels, so every piece is divided by rate.
    for (std::size_t i = 1; i < outline.size(); ++i)
        m_perimeterLength += LineSegment(outline[i - 1], outline[i]).getLength(start.sx, start.sy) / rate;
    // Closes the outline from the last point to the first. A square of four points gets three
    // sides from the loop and the fourth here; two points count their line twice, there and back;
    // fewer than two give 0.
    if (outline.size() >= 2)
        m_perimeterLength +=
            LineSegment(outline.front(), outline.back()).getLength(start.sx, start.sy) / rate;
    return finish(measured);
}

bool MeasureROI::measureDoppler(const ImageInfo& image, std::vector<Point>& points,
                                const std::vector<Point>& trace, double rate, bool withAxes,
                                const LineSegment& axis1, const LineSegment& axis2) {
    Start start;
    if (!beginPoints(image, points, rate, kAltSpacing, start))
        return false;
    const ImageInfo& measured = *start.measured;
    m_peakVelocity = m_meanVelocity = 0;
    if (!walkOutlineArea(points, rate, withAxes, axis1, axis2, start))
        return false;
    // Has to come after walkOutlineArea, which sets the axes; without axes the peak velocity is 0.
    m_peakVelocity = m_longAxis;

    // The mean height of the trace above the baseline over the columns inside the time span;
    // a column the trace does not cross adds 0 but still counts.
    const int y1 = axis1.y1, y2 = axis1.y2;
    const int s1 = axis2.x1, s2 = axis2.x2;
    // The two end columns are left out: a span from 10 to 15 covers columns 11 to 14, which is 15
    // - 10 - 1 = 4. Adjacent, equal or reversed ends give less than 1, and the mean velocity stays
    // 0 without a division by zero.
    const int columns = s2 - s1 - 1;
    if (columns < 1)
        return finish(measured);
    double total = 0;
    for (int x = s1 + 1; x <= s2 - 1; ++x) {
        const LineSegment column(x, y1, x, y2);
        for (std::size_t i = 1; i < trace.size(); ++i) {
            const LineSegment piece(trace[i - 1], trace[i]);
            Point crossing;
            // The crossing is used only when both calls succeed. The break below then lets a
            // column count once, at the first piece in trace order, even where the trace turns
            // back over it.
            if (piece.intersects(column) && piece.intersectLine(column, crossing)) {
                // The trace is in display coordinates like the axes, so the height is scaled by
                // the spacing and divided by rate.
                total += LineSegment(Point{x, y1}, crossing).getLength(start.sx, start.sy) / rate;
                break;
            }
        }
    }
    // Four columns with heights 2, 2, none and 4 give 8 / 4 = 2.
    m_meanVelocity = total / columns;
    return finish(measured);
}

bool MeasureROI::measureQlv(const ImageInfo& image, std::vector<Point>& points, double rate, bool withAxes,
                            const LineSegment& axis1, const LineSegment& axis2) {
    Start start;
    if (!beginPoints(image, points, rate, kAltSpacing, start))
        return false;
    const ImageInfo& measured = *start.measured;
    // Stays 0 when the walk fails or the long axis is practically zero, which would otherwise be a
    // divisor. An area of 3000 over a long axis of 80 gives 0.85 * 3000 * 3000 / 80 = 95625.
    m_volume = 0;
    if (!walkOutlineArea(points, rate, withAxes, axis1, axis2, start))
        return false;
    // The single-plane area-length rule.
    if (std::fabs(m_longAxis) >= kMeasureROIEpsilon)
        m_volume = 0.85 * m_area * m_area / m_longAxis;
    return finish(measured);
}

// SUV.

bool MeasureROI::getSuvFactor(const ImageInfo& image, double& factor, double bodyWeightFactor) {
    const MeasureSettings& settings = getMeasureSettings();
    // Callers may use the factor only when the result is true: the early returns leave it as it
    // was, and the one for the sex leaves it at 1.0.
    if (settings.suvMode == 0)
        return false;
    const StudyInfo* patient = image.getOwner();
    double height = 0, weight = 0;
    if (!patient || !patient->getMeasure(StudyInfo::kHeight, height) ||
        !patient->getMeasure(StudyInfo::kWeight, weight))
        return false;
    // A mode other than 0, 1 or 2 keeps this factor and still returns true.
    factor = 1.0;
    if (settings.suvMode == 1) {
        // Only the lean body mass formulas depend on the sex, so the other modes work for a
        // patient without one.
        const ColumnText sex = patient->getValue(StudyColumn::Sex);
        const bool female = sex == "F";
        if (!female && sex != "M")
            return false;
        double leanBodyMass = 0;
        if (settings.leanBodyMassFormula == 1) {
            // The height is in centimetres and is turned into metres for the body mass index: 70
            // kg at 175 cm gives 70 / 3.0625, about 22.86. For a man the next line then gives
            // about 55.9 kg.
            const double bmi = weight / ((height / 100) * (height / 100));
            leanBodyMass = 9270 * weight / ((female ? 8780 : 6680) + (female ? 244 : 216) * bmi);
        } else {
            // Here the height stays in centimetres. For the same man r is 0.4, and 1.1 * 70 - 128
            // * 0.16 gives 56.52 kg.
            const double r = weight / height;
            leanBodyMass = female ? 1.07 * weight - 148 * r * r : 1.1 * weight - 128 * r * r;
        }
        // The body weight already contained in bodyWeightFactor is divided out and replaced by the
        // lean mass: 56.52 kg of 70 kg scales that factor by about 0.807.
        factor = leanBodyMass / (weight / bodyWeightFactor);
    } else if (settings.suvMode == 2) {
        // The Du Bois body surface in square metres, with weight in kilograms and height in
        // centimetres: 70 kg at 175 cm gives about 1.85.
        const double surface = 0.007184 * std::pow(weight, 0.425) * std::pow(height, 0.725);
        factor = surface / (weight / bodyWeightFactor);
    }
    return true;
}

std::string MeasureROI::suvUnitText(int suvType) {
    // The types are the SUV modes that readConversion stores, so these numbers must match the
    // modes getSuvFactor tells apart.
    if (suvType == 1)
        return "(SUL)";
    if (suvType == 2)
        return "(SUVbsa)";
    return {};
}

std::string MeasureROI::getSuvUnitText() const {
    return suvUnitText(m_suvType);
}

// Texts.

bool MeasureROI::getValueText(std::string& out, int kind) const {
    if (!m_valid)
        return false;
    // Which value each kind writes, and what it needs besides a valid measurement.
    enum class Needs { Nothing, Axes, PeakSetting };
    struct Writer {
        int kind;
        Needs needs;
        double (*value)(const MeasureROI&);
    };
    using R = const MeasureROI&;
    // The accessors capture nothing, which lets them convert to the plain function pointer in
    // Writer. Those used by several rows are named here once.
    constexpr auto longAxis = [](R r) { return r.m_longAxis; };
    constexpr auto shortAxis = [](R r) { return r.m_shortAxis; };
    constexpr auto area = [](R r) { return r.m_area; };
    constexpr auto volume = [](R r) { return r.m_volume; };
    using namespace MeasureItem;
    // One row for each supported kind; a new kind needs only a row. Several kinds read the same
    // field because the perimeter, Doppler and volume measures reuse the area and axis fields.
    static constexpr Writer kWriters[] = {
        {LongAxis, Needs::Axes, longAxis},
        {PerimeterLongAxis, Needs::Axes, longAxis},
        {ShortAxis, Needs::Axes, shortAxis},
        {PerimeterShortAxis, Needs::Axes, shortAxis},
        {AxisProduct, Needs::Axes, [](R r) { return r.m_longAxis * r.m_shortAxis; }},
        {Area, Needs::Nothing, area},
        {PerimeterArea, Needs::Nothing, area},
        {EndDiastolicArea, Needs::Nothing, area},
        {EndSystolicArea, Needs::Nothing, area},
        {VelocityTimeIntegral, Needs::Nothing, area},
        {MinValue, Needs::Nothing, [](R r) { return r.m_minimum; }},
        {MaxValue, Needs::Nothing, [](R r) { return r.m_maximum; }},
        {MeanValue, Needs::Nothing, [](R r) { return r.m_mean; }},
        {MedianValue, Needs::Nothing, [](R r) { return r.m_median; }},
        {StdDev, Needs::Nothing, [](R r) { return r.m_sd; }},
        {Peak, Needs::PeakSetting, [](R r) { return r.m_peak; }},
        {Total, Needs::Nothing, [](R r) { return r.m_total; }},
        {PerimeterLength, Needs::Nothing, [](R r) { return r.m_perimeterLength; }},
        {EndDiastolicVolume, Needs::Nothing, volume},
        {EndSystolicVolume, Needs::Nothing, volume},
        {StrokeVolume, Needs::Nothing, [](R r) { return r.m_strokeVolume; }},
        {EjectionFraction, Needs::Nothing, [](R r) { return r.m_ejectionFraction; }},
        {PeakVelocity, Needs::Nothing, [](R r) { return r.m_peakVelocity; }},
        {MeanVelocity, Needs::Nothing, [](R r) { return r.m_meanVelocity; }},
        {PeakGradient, Needs::Nothing,
         [](R r) { return MeasureLabelFormatter::pressureGradient(r.m_peakVelocity); }},
        {MeanGradient, Needs::Nothing,
         [](R r) { return MeasureLabelFormatter::pressureGradient(r.m_meanVelocity); }},
    };
    const auto* writer = std::find_if(std::begin(kWriters), std::end(kWriters),
                                      [kind](const Writer& w) { return w.kind == kind; });
    // An unknown kind returns false and leaves out untouched.
    if (writer == std::end(kWriters))
        return false;
    // The PEAK condition reads the current setting, not the one in force when the region was
    // measured.
    const bool met = writer->needs == Needs::Nothing || (writer->needs == Needs::Axes && m_axesValid) ||
                     (writer->needs == Needs::PeakSetting && getMeasureSettings().roiPeakMode != 0);
    return met && writeValue(out, writer->value(*this));
}

std::string MeasureROI::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter) {
        // The formatter gets a copy of the figures, so it needs no access to this object's fields.
        MeasureLabelFormatter::RoiValues v;
        v.calibrated = m_calibrated;
        v.areaOnly = m_areaOnly;
        v.area = m_area;
        v.axesValid = m_axesValid;
        v.shortAxis = m_shortAxis;
        v.longAxis = m_longAxis;
        v.minimum = m_minimum;
        v.maximum = m_maximum;
        v.mean = m_mean;
        v.median = m_median;
        v.total = m_total;
        v.sd = m_sd;
        v.peak = m_peak;
        return formatter->getRoiText(m_modality, v);
    }
    if (m_areaOnly)
        return twoDecimals(m_area);
    // Without a formatter the text has a fixed form, for example 12.50(1.00/9.00 ave.4.20
    // med.4.00) SD:1.10, with no units.
    return twoDecimals(m_area) + "(" + twoDecimals(m_minimum) + "/" + twoDecimals(m_maximum) + " ave." +
           twoDecimals(m_mean) + " med." + twoDecimals(m_median) + ") SD:" + twoDecimals(m_sd);
}

std::string MeasureROI::getStatisticsText(const MeasureLabelFormatter* formatter,
                                          const ImageInfo& image) const {
    std::string text = getResultText(formatter);
    if (!formatter)
        return text;
    // Repeats the choice made in begin, so that the SUV display is asked of the image whose values
    // were measured. The caller has to pass the same image it measured.
    const ImageInfo* shown = &image;
    PlaneMapping mapping;
    if (image.getPlaneInfo(mapping, kMeasureROIShownPlane) && mapping.source)
        shown = mapping.source;
    const std::string unit = getSuvUnitText();
    // The unit is added only when the image still shows SUV and the last measurement stored an SUV
    // type.
    if (!shown->showsSuv() || unit.empty())
        return text;
    MeasureLabelFormatter::appendByMode(text, formatter->getDisplayMode(m_modality), unit);
    return text;
}

std::string MeasureROI::getItemText(const MeasureLabelFormatter* formatter, int kind) const {
    // The converted area comes without its unit, which getItemTextAlt supplies from the same
    // calibration state.
    if (formatter && kind == MeasureItem::Area)
        return twoDecimals(formatter->convertArea(m_calibrated, m_area));
    std::string text;
    // The result can be ignored: a kind that is refused leaves the text empty.
    getValueText(text, kind);
    return text;
}

std::string MeasureROI::getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const {
    if (formatter && kind == MeasureItem::Area)
        return formatter->getAreaUnitText(m_calibrated);
    return {};
}

const std::vector<double>* MeasureROI::getPixelValues() const {
    // Points at this object's own list, so it is valid only as long as the object lives, and the
    // next measurement replaces the contents.
    return &m_values;
}

std::string MeasureROI::getDopplerText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid || !formatter)
        return {};
    return formatter->getDopplerText(m_modality, m_calibrated, m_areaOnly, m_area, m_peakVelocity,
                                     m_meanVelocity);
}

std::string MeasureROI::getPerimeterText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid || !formatter)
        return {};
    return formatter->getPerimeterText(m_modality, m_calibrated, m_areaOnly, m_axesValid, m_shortAxis,
                                       m_longAxis, m_area, m_perimeterLength);
}

std::string MeasureROI::getQlvText(const MeasureLabelFormatter* formatter, const std::string& typeName,
                                   double otherVolume) {
    if (!m_valid)
        return {};
    const double volume = m_volume;
    // Both volumes must be above 0 because the diastolic one is a divisor. When they are not, both
    // result fields keep what they held.
    if (volume > 0 && otherVolume > 0) {
        if (typeName == "qlv_ed") {
            // Both branches subtract the systolic from the diastolic volume, so either phase gives
            // the same result: 120 and 50 give a stroke volume of 70 and an ejection fraction of
            // 70 / 120 * 100, about 58.3.
            m_strokeVolume = volume - otherVolume;
            m_ejectionFraction = (volume - otherVolume) / volume * 100;
        } else if (typeName == "qlv_es") {
            m_strokeVolume = otherVolume - volume;
            m_ejectionFraction = (otherVolume - volume) / otherVolume * 100;
        }
    }
    // Tested only after the two results are stored, because getValueText reads them later; a call
    // without a formatter still updates them.
    if (!formatter)
        return {};
    return formatter->getQlvText(m_modality, m_calibrated, m_areaOnly, typeName, m_area, volume, otherVolume,
                                 m_strokeVolume, m_ejectionFraction);
}

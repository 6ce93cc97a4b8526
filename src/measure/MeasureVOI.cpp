/*
 * Measures the voxels inside a sphere across a stack of images and turns them into figures, label
 * text and settings-file entries. measure resets the figures, passes itself to the VoiManager for
 * the analysis and derives mean, median, spread and threshold volumes from the collected values.
 * analyze cuts the sphere plane by plane and, for PEAK type 2, also feeds a worker with samples,
 * which analyzeSample searches. onAnalysisFinished then posts update, which stores the PEAK and
 * informs manager and listener. A running pass must end before the object does.
 */
#include "measure/MeasureVOI.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/Numbers.h"
#include "image/RegionValueStats.h"
#include "image/ValueStatistics.h"
#include "image/ZubImage.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSettings.h"
#include "measure/SphereMeans.h"
#include "measure/VoiManager.h"
#include "records/study/ImageInfo.h"
#include "records/study/PlaneMapping.h"

using platform::gfx::Rect;

namespace {

// The machine epsilon of double: nearlyZero accepts little beyond rounding residue, so a spacing
// of 0.001 still counts as known.
constexpr double kTolerance = 2.220446049250313e-16;
// Marks a PEAK that is not known yet; the code tests for it with std::isfinite, since NaN compares
// unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// 3 / (4 pi): a sphere's volume times it is its radius cubed.
constexpr double kRadiusCubedPerVolume = 0.238732414637843;
constexpr int kMeasureVOIShownPlane = INT_MIN;

bool nearlyZero(double v) {
    return std::fabs(v) < kTolerance;
}

double dot(const dPoint& a, const dPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments sets the sign: row (1, 0, 0) and column (0, 1, 0) give the normal (0,
// 0, 1), swapped they give (0, 0, -1).
dPoint cross(const dPoint& a, const dPoint& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// p + a·u + b·v.
dPoint along(const dPoint& p, double a, const dPoint& u, double b, const dPoint& v) {
    return {p.x + a * u.x + b * v.x, p.y + a * u.y + b * v.y, p.z + a * u.z + b * v.z};
}

/// One usable plane of the stack as the sphere's walk sees it.
struct PlaneInfo {
    const ImageInfo* image = nullptr;
    double u = 0;        ///< the centre along the row direction, mm from the origin
    double v = 0;        ///< the centre along the column direction
    dPoint foot;         ///< the plane's point nearest the centre
    double distance = 0; ///< |foot - centre|, for the cut test
    double position = 0; ///< the plane's signed position along its normal, for its thickness
};

// Projects the centre onto each plane that has a position and an orientation, keeping the order of
// the images, on which the thickness in analyze depends. The projection relies on row and column
// directions being perpendicular unit vectors. With origin (0, 0, 10), axes along x and y and
// centre (30, 40, 12), u is 30, v is 40, the foot is (30, 40, 10), the distance 2 and the position
// -2.
std::vector<PlaneInfo> planesOf(const ImageInfoList& images, const dPoint& centre) {
    std::vector<PlaneInfo> planes;
    planes.reserve(images.size());
    for (const ImageInfo* image : images) {
        if (!image->hasImagePosition() || !image->hasOrientation())
            continue;
        SimplePlane plane;
        plane.origin = image->getImagePosition(true);
        plane.rowDirection = image->getRowDirection();
        plane.columnDirection = image->getColumnDirection();
        plane.normal = cross(plane.rowDirection, plane.columnDirection);
        const dPoint d = centre - plane.origin;
        PlaneInfo info;
        info.image = image;
        info.u = dot(d, plane.rowDirection);
        info.v = dot(d, plane.columnDirection);
        info.foot = along(plane.origin, info.u, plane.rowDirection, info.v, plane.columnDirection);
        info.distance = info.foot.distanceTo(centre);
        // The sign is kept because neighbouring planes can lie on opposite sides of the centre;
        // the gap between them comes from the difference of two positions.
        info.position = -dot(d, plane.normal);
        planes.push_back(info);
    }
    return planes;
}

/// The SUV conversion of a plane image's values: applied and the factor.
bool planeSuv(const ImageInfo& image, double& factor) {
    // The factor is 1.0 on both refusing paths, even if getSuvFactor wrote to it before failing,
    // so a caller can pass it on without checking the return value.
    factor = 1.0;
    if (!image.showsSuv() || !image.hasImage())
        return false;
    if (MeasureROI::getSuvFactor(image, factor, image.getPixelImage()->valueFactor()))
        return true;
    factor = 1.0;
    return false;
}

} // namespace

// Registers the invoker through which a finished PEAK pass reaches update; the destructor
// unregisters it.
MeasureVOI::MeasureVOI(AntSphericalVOI* annotation)
    : m_annotation(annotation), m_peakAnalysis(this),
      m_invoker(registerInvoker(new Invoker<MeasureVOI, &MeasureVOI::update>(this))) {
    m_peak = kNaN;
}

MeasureVOI::~MeasureVOI() {
    // The pass ends before anything it reads goes away.
    VOIPeakAnalysisWorker& worker = m_peakAnalysis.worker();
    // Cancelling first keeps the wait short. The invoker is unregistered after the wait because a
    // pass that is just ending may still post it through onAnalysisFinished.
    worker.cancel();
    worker.wait(BkgndWorker::kInfinite);
    unregisterInvoker(m_invoker);
}

// Inverts V = 4/3 pi r³: a volume of 1000 cubic millimetres gives the cube root of 238.73, a
// radius of about 6.2 mm. A volume of 0 gives radius 0.
double MeasureVOI::peakRadius() {
    return std::cbrt(getMeasureSettings().voiPeakVolume * kRadiusCubedPerVolume);
}

// The result is marked invalid at the start and valid again at the very end, so a false return on
// the way leaves no half-filled result looking current. The figures are reset before the box and
// the manager are checked, so those failures leave zeros and a NaN PEAK, not the values of the
// last measurement.
bool MeasureVOI::measure(const ImageInfo& image, Rect rect, double rate, bool areaOnly) {
    m_suvType = 0;
    m_valid = false;
    m_areaOnly = areaOnly;
    // rate divides the box width below, so a zero is turned away before anything depends on it.
    if (nearlyZero(rate))
        return false;
    const double sx = image.getPixelSpacingX(true);
    const double sy = image.getPixelSpacingY(true);
    m_calibrated = !nearlyZero(sx) && !nearlyZero(sy);
    // Without a known spacing the scale is 1.
    const double scale = m_calibrated ? sx : 1.0;

    const MeasureSettings& settings = getMeasureSettings();
    m_peak = kNaN;
    // The settings are copied into the result, so saveIni writes the type and volume this
    // measurement used even if other settings are in force by then.
    m_peakType = settings.voiPeakType;
    m_peakVolume = settings.voiPeakVolume;
    m_total = m_minimum = m_maximum = m_mean = m_median = m_sd = m_volume = 0;
    m_mtv = m_tlg = m_mtvAverage = 0;
    m_longAxis = m_shortAxis = 0;
    m_axesValid = false;
    m_values.clear();
    m_planes.clear();

    // When the plane info names a source image, that source decides about SUV instead of the image
    // passed in.
    const ImageInfo* checked = &image;
    PlaneMapping mapping;
    if (image.getPlaneInfo(mapping, kMeasureVOIShownPlane) && mapping.source)
        checked = mapping.source;
    m_suvFlag = checked->showsSuv() ? 1 : 0;
    double factor = 1.0;
    bool applied = false;
    if (m_suvFlag && checked->hasImage() &&
        getSuvFactor(*checked, factor, checked->getPixelImage()->valueFactor())) {
        applied = true;
        m_suvType = settings.suvMode;
    } else {
        // A failed getSuvFactor may have changed the factor; values that are not converted go on
        // with 1.0.
        factor = 1.0;
    }

    // A box dragged towards the upper left has its sides swapped; normalising comes first so that
    // the test below turns away empty boxes only. The 64-bit subtraction cannot overflow, as
    // 32-bit sides of 2000000000 and -2000000000 would.
    const Rect box = normalised(rect);
    if (std::int64_t{box.right} - box.left <= 0 || std::int64_t{box.bottom} - box.top <= 0)
        return false;
    if (areaOnly)
        return true;
    VoiManager* manager = image.getVoiManager();
    // Stored before the analysis starts, because a PEAK pass begun there reports its end through
    // m_manager.
    m_manager = manager;
    if (!manager)
        return false;

    // values and planes point at this object's own vectors, so the analysis fills them in place;
    // both were cleared above.
    VOIAnalysisResult result;
    result.values = &m_values;
    result.planes = &m_planes;
    result.suvApplied = applied ? 1 : 0;
    result.suvFactor = factor;
    if (!manager->analyzeVOI(m_annotation, image, box, rate, m_peakType, *this, result))
        return false;
    // The planes that were really read outrank the guess made from the one image above.
    if (result.suvDecided) {
        m_suvFlag = 1;
        m_suvType = result.suvType;
    }
    // The order matters from here on: the spread needs the mean, and recomputeThreshold needs the
    // minimum and maximum. A sphere that holds no voxel gets a mean of 0 instead of a division by
    // zero.
    m_mean = result.count < 1 ? 0 : result.sum / result.count;
    calcMaxMinStdDev(m_values, m_mean, m_maximum, m_minimum, m_sd);
    m_median = medianOf(m_values);
    recomputeThreshold();
    // For PEAK type 2 the search may still be running at this point; update replaces the value
    // once the pass has ended.
    m_peak = result.getPeak();
    // A box 80 wide at a rate of 2 with a spacing of 0.5 gives 80 / 2 * 0.5 = 20 mm. Both axes get
    // the same length, as the region is a sphere.
    if (m_calibrated)
        m_longAxis = m_shortAxis = (box.right - box.left) / rate * scale;
    markMeasured(image);
    return true;
}

// Derives the threshold figures from the stored voxels alone, without reading images again, so it
// needs m_values, m_planes, m_minimum and m_maximum from a finished analysis.
void MeasureVOI::recomputeThreshold() {
    double t = m_threshold;
    // Type 0 is a percentage of the range from minimum to maximum: with 2, 12 and 40 % the
    // threshold is 2 + 10 * 40 / 100 = 6. Other types take m_threshold as the absolute value.
    if (m_thresholdType == 0)
        t = nearlyZero(m_threshold) ? 0 : m_minimum + (m_maximum - m_minimum) * m_threshold / 100;
    // The slices keep the order in which analyze appended the planes' values to m_values, so the
    // counts tell which voxels belong to which voxel volume.
    std::vector<std::pair<double, double>> slices;
    slices.reserve(m_planes.size());
    for (const PlaneRecord& plane : m_planes)
        slices.emplace_back(plane.voxelVolume, plane.voxelCount);
    calcVolumeAboveThreshold(m_values, slices, m_thresholdType != 0, t, m_volume, m_mtv, m_tlg, m_mtvAverage);
    if (m_thresholdType == 0 && t == 0 && !m_values.empty()) {
        // Every voxel is above a threshold of 0 %: their mean and the whole volume.
        m_mtvAverage =
            std::accumulate(m_values.begin(), m_values.end(), 0.0) / static_cast<double>(m_values.size());
        // The product follows the replaced mean: a mean of 3 over a volume of 50 gives 150.
        m_tlg = m_mtvAverage * m_mtv;
    }
}

// Applies the same rule as measure, both sides non-zero, without measuring anything.
void MeasureVOI::setCalibrated(const ImageInfo& image) {
    m_calibrated = !nearlyZero(image.getPixelSpacingX(true)) && !nearlyZero(image.getPixelSpacingY(true));
}

// Returns 1 when the walk was completed, even if no voxel lay inside, so callers must look at
// count before dividing; 0 means failure. type 0 just sums the sphere, 1 adds the mean of a PEAK
// sphere about the largest value, 2 feeds the worker that searches the whole VOI. The voxels are
// added to whatever result already holds.
int MeasureVOI::analyze(const ImageInfoList& images, const dPoint& centre, double radius, int type,
                        VOIAnalysisResult& result) {
    const std::vector<PlaneInfo> planes = planesOf(images, centre);
    if (type == 2) {
        // The pass copies only the planes a PEAK sphere about a voxel of the VOI can cut.
        ImageInfoList reach(false);
        // A PEAK sphere may be centred on the VOI's very edge: with radii of 20 and 6.2 mm, planes
        // up to 26.2 mm from the centre are needed.
        const double limit = radius + peakRadius();
        for (const PlaneInfo& plane : planes)
            if (compareDouble(plane.distance, limit, kTolerance) != 1)
                reach.push_back(const_cast<ImageInfo*>(plane.image));
        if (!m_peakAnalysis.begin(reach))
            return 0;
    }
    // A pass that cannot be completed is cancelled, so that it publishes no partial PEAK.
    const auto fail = [&] {
        // Types 0 and 1 have started no pass, so there is nothing to cancel for them.
        if (type == 2)
            m_peakAnalysis.worker().cancel();
        return 0;
    };
    for (std::size_t k = 0; k < planes.size(); ++k) {
        const PlaneInfo& plane = planes[k];
        if (compareDouble(plane.distance, radius, kTolerance) == 1)
            continue;
        // Pythagoras gives the radius of the cut circle: a sphere of radius 5 at distance 3 leaves
        // 4. The tolerance above can let a distance through that is a hair over the radius, and
        // max keeps the root from turning into NaN.
        const double r = std::sqrt(std::max(0.0, radius * radius - plane.distance * plane.distance));
        const ImageInfo& image = *plane.image;
        const double sx = image.getPixelSpacingX(true);
        const double sy = image.getPixelSpacingY(true);
        if (nearlyZero(sx) || nearlyZero(sy))
            return fail();
        // Dividing by the spacings turns millimetres into pixels, so the circle becomes an ellipse
        // where sx and sy differ. With u 50, r 4 and sx 0.5 the box runs from 92 to 108.
        const RegionUtil::Box rect{(plane.u - r) / sx, (plane.v - r) / sy, (plane.u + r) / sx,
                                   (plane.v + r) / sy};
        if (type == 2)
            m_peakAnalysis.addSample(image, plane.foot, rect);
        ZubImage* pixels = image.getPixelImage();
        if (!pixels)
            return fail();

        // The factor is fetched anew for each plane, as the images of a stack may differ in it;
        // the first plane that shows SUV settles the reported type.
        double factor = 1.0;
        if (image.showsSuv()) {
            const bool applied = planeSuv(image, factor);
            if (result.suvDecided == 0) {
                result.suvDecided = 1;
                result.suvType = applied ? getMeasureSettings().suvMode : 0;
            }
            result.suvApplied = applied ? 1 : 0;
        } else {
            result.suvApplied = 0;
        }
        result.suvFactor = factor;

        RegionValueStats stats;
        stats.values = result.values;
        // Starts at the lowest double so that negative pixel values can still become the maximum.
        stats.maximum = -DBL_MAX;
        // A plane adds something only when a pixel of it lies inside.
        if (!pixels->accumulateEllipseValues(rect, 0, {0, 0}, result.suvApplied != 0, factor, stats) ||
            !stats.valid)
            continue;
        result.count += static_cast<unsigned>(stats.count);
        result.sum += stats.sum;
        // The first plane with voxels is taken because result.maximum is not finite yet; later
        // planes must exceed it, so on a tie the earlier position stays.
        if (type == 1 && (!std::isfinite(result.maximum) || stats.maximum > result.maximum)) {
            result.maximum = stats.maximum;
            if (image.hasOrientation()) {
                // The largest pixel's offset from the ellipse's centre becomes millimetres from
                // the foot: x 104 against a centre of 100 with sx 0.5 lies 2 mm along the row
                // direction.
                const double cx = (rect.left + rect.right) / 2;
                const double cy = (rect.top + rect.bottom) / 2;
                result.maximumPosition =
                    along(plane.foot, (stats.maximumX - cx) * sx, image.getRowDirection(),
                          (stats.maximumY - cy) * sy, image.getColumnDirection());
            }
        }
        if (result.planes) {
            // Each plane stands for half the gap to each neighbour, measured along the normal.
            double thickness = 0;
            // For planes at 0, 3 and 8 mm the middle one gets 1.5 + 2.5 = 4 mm, while the first
            // has one neighbour and gets 1.5. Neighbours count even when the sphere does not reach
            // them.
            if (k > 0)
                thickness += std::fabs(plane.position - planes[k - 1].position) * 0.5;
            if (k + 1 < planes.size())
                thickness += std::fabs(plane.position - planes[k + 1].position) * 0.5;
            result.planes->push_back({thickness * sx * sy, static_cast<double>(stats.count)});
        }
    }
    if (type == 1) {
        const dPoint& at = result.maximumPosition;
        if (std::fabs(at.x) >= DBL_MIN || std::fabs(at.y) >= DBL_MIN || std::fabs(at.z) >= DBL_MIN) {
            VOIAnalysisResult peak;
            // The inner call uses type 0, which starts no further search, so the recursion ends
            // after one level.
            if (analyze(images, at, peakRadius(), 0, peak) && peak.count > 0) {
                result.setPeak(peak.sum / peak.count);
                if (result.suvDecided == 0) {
                    result.suvDecided = peak.suvDecided;
                    result.suvType = peak.suvType;
                }
            }
        }
        // Type 1 ends with a finite PEAK in any case, so its label does not show the processing
        // message meant for a running search.
        if (!std::isfinite(result.getPeak()))
            result.setPeak(0);
    } else if (type == 2) {
        // Tells the analysis that no more samples follow; it comes after the plane loop, which
        // adds them.
        m_peakAnalysis.finishInput();
    }
    return 1;
}

// Appends the position in space of each pixel centre inside the ellipse to positions, without
// clearing it. False means the image lacks pixels or orientation, or the ellipse has no area.
bool MeasureVOI::collectEllipsePositions(const RegionUtil::Box& rect, const ImageInfo& image,
                                         const dPoint& foot, std::vector<dPoint>& positions) {
    if (!image.hasImage() || !image.hasOrientation())
        return false;
    const double rx = (rect.right - rect.left) / 2;
    const double ry = (rect.bottom - rect.top) / 2;
    const double rx2 = rx * rx, ry2 = ry * ry;
    if (nearlyZero(rx2) || nearlyZero(ry2))
        return false;
    const double cx = (rect.left + rect.right) / 2;
    const double cy = (rect.top + rect.bottom) / 2;
    const double sx = image.getPixelSpacingX(true);
    const double sy = image.getPixelSpacingY(true);
    const dPoint x = image.getRowDirection();
    const dPoint y = image.getColumnDirection();
    const int top = std::max(0, geometry::roundToInt(rect.top));
    const int bottom = std::min(image.getRows(), geometry::roundToInt(rect.bottom));
    const int left = std::max(0, geometry::roundToInt(rect.left));
    const int right = std::min(image.getColumns(), geometry::roundToInt(rect.right));
    for (int j = top; j <= bottom; ++j)
        for (int i = left; i <= right; ++i) {
            const double di = i - cx, dj = j - cy;
            // With half sides 4 and 2, an offset of (2, 1) gives 4/16 + 1/4 = 0.5 and is inside;
            // (4, 1) gives 1.25 and is not.
            if (di * di / rx2 + dj * dj / ry2 <= 1)
                positions.push_back(along(foot, di * sx, x, dj * sy, y));
        }
    return true;
}

// Centres a PEAK sphere on each voxel of one sample and keeps the largest mean. False means the
// sample could not be read; a sample without voxels returns true and leaves the PEAK alone.
bool MeasureVOI::analyzeSample(const ImageInfoList& images, const ImageInfo& sampleImage, const dPoint& foot,
                               const RegionUtil::Box& rect, VOIPeakAnalysisResult& result) {
    // A plane the sphere only touches holds no voxel to centre a sphere on; it is no failure.
    const double rx = (rect.right - rect.left) / 2, ry = (rect.bottom - rect.top) / 2;
    if (nearlyZero(rx * rx) || nearlyZero(ry * ry))
        return true;
    std::vector<dPoint> positions;
    if (!collectEllipsePositions(rect, sampleImage, foot, positions))
        return false;
    if (positions.empty())
        return true;
    // Starting from the PEAK found so far makes the result the largest over all samples handed in,
    // not just over this one.
    double best = result.getPeak();
    const double radius = peakRadius();
    // Row sums make each small sphere cost its rows; stacks they cannot read are walked. The
    // sums serve every sample of the pass and go with its end.
    if (!m_sphereMeans || !m_sphereMeans->serves(images))
        m_sphereMeans = std::make_unique<SphereMeans>(images);
    // beginSample must come before mean: it announces the foot, the directions and how far from
    // the foot the positions can lie.
    SphereMeans& means = *m_sphereMeans;
    // Every position lies within the rect's half sides (and half a pixel) of the foot.
    means.beginSample(foot, sampleImage.getRowDirection(), sampleImage.getColumnDirection(),
                      (rx + 1) * std::fabs(sampleImage.getPixelSpacingX(true)),
                      (ry + 1) * std::fabs(sampleImage.getPixelSpacingY(true)), radius);
    for (const dPoint& p : positions) {
        // Tested per position, so a cancel takes effect within a sample; the best value up to then
        // is still stored.
        if (result.isCancelled())
            break;
        double m = 0;
        bool found = false;
        // When the sums are usable but give no mean, the position is left out. The sphere is
        // walked through analyze only when they are not usable.
        if (means.usable() && means.mean(p, radius, m)) {
            found = true;
        } else if (!means.usable()) {
            VOIAnalysisResult sphere;
            found = analyze(images, p, radius, 0, sphere) && sphere.count > 0;
            if (found)
                m = sphere.sum / sphere.count;
        }
        // The first mean replaces a NaN outright; after that the larger one wins.
        if (found)
            best = std::isfinite(best) ? std::max(best, m) : m;
    }
    result.setPeak(best);
    return true;
}

// Frees the row sums, which are of no use after the pass, and leaves storing the PEAK to update by
// posting the invoker. Without a manager nothing is posted.
void MeasureVOI::onAnalysisFinished(int) {
    m_sphereMeans.reset();
    if (VoiManager* manager = m_manager)
        manager->postInvoker(m_invoker);
}

// Stores the worker's PEAK before informing the manager and the listener, so both find the new
// value when they ask for it.
int MeasureVOI::update(void*) {
    m_peak = m_peakAnalysis.worker().getPeak();
    if (m_manager && m_annotation)
        m_manager.load()->updateVOI(m_annotation, *this);
    if (m_listener)
        m_listener->onVOIChanged();
    return 0;
}

// Also cancels a running PEAK search, whose result would belong to the old shape; it does not wait
// for the pass to end.
void MeasureVOI::invalidate() {
    m_peakAnalysis.worker().cancel();
    m_valid = false;
}

bool MeasureVOI::getValueText(std::string& out, int kind) const {
    if (!m_valid)
        return false;
    switch (kind) {
    // Refused here so that these kinds do not fall through to MeasureROI in the default case.
    case MeasureItem::Area:
    case MeasureItem::Total:
        return false;
    case MeasureItem::Peak:
        if (getMeasureSettings().voiPeakType == 0)
            return false;
        // A PEAK that is not finite counts as still being searched, so the text is a message in
        // place of a number.
        out = std::isfinite(m_peak) ? twoDecimals(m_peak) : util::getMessage(msg::kProcessing);
        return true;
    case MeasureItem::ThresholdType:
        out = std::to_string(m_thresholdType);
        return true;
    case MeasureItem::Threshold:
        // An absolute threshold, type 1, stands without a percent sign.
        out = twoDecimals(m_threshold) + (m_thresholdType == 1 ? "" : " %");
        return true;
    case MeasureItem::Volume:
        return writeValue(out, m_volume);
    case MeasureItem::MetabolicVolume:
        return writeValue(out, m_mtv);
    case MeasureItem::TotalLesionGlycolysis:
        return writeValue(out, m_tlg);
    case MeasureItem::ThresholdMean:
        return writeValue(out, m_mtvAverage);
    default:
        return MeasureROI::getValueText(out, kind);
    }
}

// Expresses the threshold both ways, whichever one is stored. With a range from 2 to 12, 40 %
// gives the absolute value 6, and an absolute 6 gives (6 - 2) / 10 * 100 = 40 %.
void MeasureVOI::thresholdPair(double& absolute, double& percent) const {
    const double range = m_maximum - m_minimum;
    if (m_thresholdType == 0) {
        absolute = m_minimum + range * m_threshold / 100;
        percent = m_threshold;
    } else {
        absolute = m_threshold;
        // A range of 0 has no percentage: 0 rather than a division by it.
        percent = range == 0 ? 0 : (m_threshold - m_minimum) / range * 100;
    }
}

// Builds the label in steps: the formatter's text first, then the threshold pair, then the SUV
// unit, the last two joined on by the modality's display mode.
std::string MeasureVOI::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (!formatter) {
        if (m_areaOnly)
            return twoDecimals(m_volume);
        return twoDecimals(m_volume) + "(" + twoDecimals(m_minimum) + "/" + twoDecimals(m_maximum) + " ave." +
               twoDecimals(m_mean) + " med." + twoDecimals(m_median) + ") SD:" + twoDecimals(m_sd);
    }
    // The values are matched by position, so their order must stay that of the fields in
    // VoiLabelSettings::Values.
    const VoiLabelSettings::Values values = {m_volume, m_longAxis, m_mean, m_median, m_minimum,   m_maximum,
                                             m_sd,     m_peak,     m_mtv,  m_tlg,    m_mtvAverage};
    std::string text = formatter->getVoiText(m_modality, m_calibrated, m_areaOnly, values);
    const int mode = formatter->getDisplayMode(m_modality);
    const auto add = [&](const std::string& part) { MeasureLabelFormatter::appendByMode(text, mode, part); };
    // A threshold of 0 % takes in every voxel and is left out; an absolute threshold is shown even
    // when it is 0.
    if (formatter->hasVoiThresholdItems() && (!nearlyZero(m_threshold) || m_thresholdType != 0)) {
        double absolute = 0, percent = 0;
        thresholdPair(absolute, percent);
        add("(" + twoDecimals(absolute) + "/" + twoDecimals(percent) + " %)");
    }
    const std::string unit = getSuvUnitText();
    if (m_suvFlag && !unit.empty())
        add(unit);
    return text;
}

namespace {

// These keys are the stored format shared by saveIni and loadIni; after a rename, sections already
// written would load 0 for that value.
constexpr const char* kVolumeKey = "VOI_Volume";
constexpr const char* kMinKey = "VOI_Min";
constexpr const char* kMaxKey = "VOI_Max";
constexpr const char* kAverageKey = "VOI_Average";
constexpr const char* kMedianKey = "VOI_Median";
constexpr const char* kSdKey = "VOI_SD";
constexpr const char* kPeakKey = "VOI_PEAK";
constexpr const char* kPeakTypeKey = "VOI_PEAK_TYPE";
constexpr const char* kPeakSizeKey = "VOI_PEAK_SIZE";
constexpr const char* kThresholdKey = "VOI_MTV_Threshold";
constexpr const char* kThresholdTypeKey = "VOI_MTV_ThresholdType";
constexpr const char* kMtvKey = "VOI_MTV";
constexpr const char* kTlgKey = "VOI_TLG";
constexpr const char* kMtvAverageKey = "VOI_MTV_Average";
constexpr const char* kSuvKey = "VOI_SUV";
constexpr const char* kSuvTypeKey = "VOI_SUV_TYPE";

} // namespace

// Writes the figures but neither the voxel values nor the plane records, so a section cannot serve
// to recompute a threshold.
void MeasureVOI::saveIni(IniFile& file, const std::string& section) const {
    file.setDouble(section, kVolumeKey, m_volume);
    file.setDouble(section, kMinKey, m_minimum);
    file.setDouble(section, kMaxKey, m_maximum);
    file.setDouble(section, kAverageKey, m_mean);
    file.setDouble(section, kMedianKey, m_median);
    file.setDouble(section, kSdKey, m_sd);
    // While a search is still running this is the NaN set by measure, not a PEAK.
    file.setDouble(section, kPeakKey, m_peak);
    file.setInt(section, kPeakTypeKey, m_peakType);
    file.setDouble(section, kPeakSizeKey, m_peakVolume);
    file.setDouble(section, kThresholdKey, m_threshold);
    file.setInt(section, kThresholdTypeKey, m_thresholdType);
    file.setDouble(section, kMtvKey, m_mtv);
    file.setDouble(section, kTlgKey, m_tlg);
    file.setDouble(section, kMtvAverageKey, m_mtvAverage);
    file.setInt(section, kSuvKey, m_suvFlag);
    file.setInt(section, kSuvTypeKey, m_suvType);
}

// A missing key reads as 0 and does not count as a failure, so the result becomes valid even from
// an empty section. m_values and m_planes keep what they held before.
bool MeasureVOI::loadIni(IniFile& file, const std::string& section) {
    const auto real = [&](const char* key) { return file.getDouble(section, key, 0); };
    const auto whole = [&](const char* key) { return file.getInt(section, key, 0); };
    m_volume = real(kVolumeKey);
    m_minimum = real(kMinKey);
    m_maximum = real(kMaxKey);
    m_mean = real(kAverageKey);
    m_median = real(kMedianKey);
    m_sd = real(kSdKey);
    m_peak = real(kPeakKey);
    m_peakType = whole(kPeakTypeKey);
    m_peakVolume = real(kPeakSizeKey);
    m_threshold = real(kThresholdKey);
    m_thresholdType = whole(kThresholdTypeKey);
    m_mtv = real(kMtvKey);
    m_tlg = real(kTlgKey);
    m_mtvAverage = real(kMtvAverageKey);
    m_suvFlag = whole(kSuvKey);
    m_suvType = whole(kSuvTypeKey);
    m_valid = true;
    return true;
}

/*
 * Turns a traced outline into a measured ventricle and keeps it in step with its series copy. The
 * analysis of the points gives the axis, base, bounds and centroid, which the measurement and the
 * drawing then read. A finished outline is thinned at its first draw and analysed after that. An
 * edit drops the result, analyses again and hands the outline to the series, while a series copy
 * keeps the result it was given. The result is held in m_result until clearResultText invalidates
 * it.
 */
#include "annotclin/AntFreeQLV.h"

#include <cmath>
#include <utility>
#include <vector>

#include "annot/AntFactory.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/StraightLine.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

/// The calibration kind of the outline: distance per pixel, pixels in an M-mode region.
constexpr const char* kVentricleCalibration = "M";
/// The corner handle that resizes about the centre: on an outline it moves the label too.
constexpr int kAspectCorner = 12;
/// The pen of a series copy: dotted.
constexpr int kDottedPen = 2;

} // namespace

AntFreeQLV::AntFreeQLV(std::string phaseName) : AntEchoFreeline(false), m_phaseName(std::move(phaseName)) {}

AntFreeQLV::~AntFreeQLV() = default;

std::unique_ptr<AntObject> AntFreeQLV::clone() const {
    auto copied = std::make_unique<AntFreeQLV>(m_phaseName);
    copied->copy(*this, 0, 0, 0);
    copied->m_imageUid = m_imageUid;
    copied->m_frameNumber = m_frameNumber;
    copied->m_analyzed = m_analyzed;
    copied->m_geometryValid = m_geometryValid;
    copied->m_axis = m_axis;
    copied->m_baseLine = m_baseLine;
    copied->m_bounds = m_bounds;
    copied->m_centroid = m_centroid;
    copied->m_pairVolume = m_pairVolume;
    // The offset copied below is expressed at the source's current rate, so m_rate goes with it
    // and not the source's own m_labelRate.
    copied->m_labelRate = m_rate;
    copied->m_resultOffset = m_resultOffset;
    return copied;
}

// Compares the text, so a phase name other than "qlv_ed" is answered with "qlv_ed".
std::string AntFreeQLV::getPartnerName() const {
    return m_phaseName == kEndDiastole ? kEndSystole : kEndDiastole;
}

void AntFreeQLV::linkToImage(const std::string& sopInstanceUid, int frameNumber) {
    m_imageUid = sopInstanceUid;
    m_frameNumber = frameNumber;
}

void AntFreeQLV::setPoint(int x, int y, double rate) {
    m_resultOffset = {x, y};
    m_labelRate = rate;
}

void AntFreeQLV::prepareTrace(ImageInfo*) {
    analyzeVentricle();
}

// Thins by picking existing points, so no new positions are computed. The picks go into a separate
// vector because thinnedIndex refers to the full trace, which has to stay intact until the last
// pick.
bool AntFreeQLV::resample(bool byLength, int count) {
    // Too short to thin: the points stay, so that a save still holds what was read.
    count = thinningCount(byLength, count);
    if (count == 0)
        return false;
    std::vector<gfx::Point> thinned;
    thinned.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        thinned.push_back(m_points[thinnedIndex(i, count)]);
    keepThinned(std::move(thinned));
    return true;
}

bool AntFreeQLV::endDrag(ImageInfo* image, gfx::Point point) {
    // Kind and start point are read before releaseGrabbed runs, so the label branch works with the
    // drag as it stood at the release.
    const int kind = handleKind(m_dragKind);
    const gfx::Point start = m_dragSegment.firstEnd();
    if (releaseGrabbed(image, point)) {
        // A series copy is never measured by getMeasureResult, so a result invalidated here would
        // not be filled again.
        if (!m_seriesCopy)
            clearResultText();
        analyzeVentricle();
        // The series copy is replaced by the hand-over: never hand over the copy itself.
        if (image && !m_seriesCopy)
            imagerec::updateSeriesQlv(*image, this);
    } else if ((kind == handle::kResultText || kind == kAspectCorner) && image) {
        // The offset moves by the drag distance: (10, 5) dragged from (100, 100) to (130, 90)
        // becomes (40, -5).
        imagerec::moveQlvLabel(*image, this, m_resultOffset.x + point.x - start.x,
                               m_resultOffset.y + point.y - start.y, m_rate);
    }
    return AntObject::endDrag(image, point);
}

// Only asks whether thinning would succeed and changes nothing, so hit tests made before the first
// draw agree with what that draw will show.
bool AntFreeQLV::isShown(int step) const {
    return step >= 0 || m_seriesCopy || m_resampled || thinningCount(true, 0) > 0;
}

int AntFreeQLV::hitTest(ImageInfo* image, gfx::Point point, int, int step) {
    if (m_points.size() < 3 || !isShown(step))
        return handle::kNone;
    // The trace is tested before the label, so a corner lying under the label can still be
    // grabbed.
    if (const int hit = hitTrace(image, point))
        return hit;
    const gfx::Rect& label = m_resultRect.isEmpty() ? m_qlvResultRect : m_resultRect;
    return label.contains(point) ? handle::kResultText : handle::kNone;
}

bool AntFreeQLV::isInsideRect(ImageInfo* image, const gfx::Rect& box) const {
    return isShown(-1) && AntEchoFreeline::isInsideRect(image, box);
}

void AntFreeQLV::clearResultText() {
    AntEchoFreeline::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntFreeQLV::getMeasureResult(ImageInfo* image, int mode) {
    if (mode != 0)
        return nullptr;
    // The mutex is not recursive: nothing called while it is held may ask this object for its
    // result again.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_seriesCopy)
        return m_result.get();
    return annot::measuredResult(m_result, [&](MeasureROI& result) {
        if (!image)
            return;
        // The analysis has to come before the arguments are gathered, since m_geometryValid is
        // passed on with them.
        analyzeVentricle();
        std::vector<gfx::Point> points = calibratedPoints(image, kVentricleCalibration);
        const Geometry g = measuringGeometry(*image);
        result.measureQlv(*image, points, g.rate, m_geometryValid, g.axis, g.base);
    });
}

double AntFreeQLV::getVolume(ImageInfo* image) {
    if (m_result)
        return m_result->getVolume();
    if (m_seriesCopy)
        return 0;
    analyzeVentricle();
    // Takes m_lock inside getMeasureResult, so the caller must not hold it. A null result counts
    // as volume 0.
    const auto* result = dynamic_cast<MeasureROI*>(getMeasureResult(image, 0));
    const double volume = result ? result->getVolume() : 0;
    // The next draw measures again, with the label text that goes with it.
    clearResultText();
    return volume;
}

void AntFreeQLV::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    // Counted before the early returns, so an outline that draws nothing still uses up its number
    // and the numbers after it do not shift.
    if (formatter)
        ++formatter->labelNumber;
    const bool creating = step >= 0;
    // A loaded outline is thinned at its first draw; one too short keeps its points, undrawn.
    if (!isShown(step) || (!creating && !m_seriesCopy && !m_resampled && !resample(true, 0)))
        return;
    if (m_points.empty())
        return;
    // Mapped only after the thinning above, so the curve and its handles show the points that were
    // kept.
    const std::vector<gfx::Point> view = viewPoints(image);
    if (!creating)
        analyzeVentricle();
    const gfx::ColorRef color = m_seriesCopy ? m_qlvColor : m_color;
    if (m_geometryValid)
        drawAxes(dc, image, color);
    if (m_seriesCopy)
        drawCurve(false, dc, view, false, false, color, 1, plain, getContrastColor(), kDottedPen, 0, {});
    else
        drawCurve(antiAlias, dc, view, false, false, color, getLineWidth(image), m_drawType,
                  getContrastColor(), 0, 0, {});
    // Handles wait for the thinned outline; a trace still being made would show one at every
    // recorded point.
    if (m_resampled && handles)
        drawHandles(dc, view, 0, {});
    if (annot::isNumberMode(formatter, image, getTypeName()))
        drawNumberInColor(dc, image, toZoomPoint(image, m_centroid), formatter->labelNumber, color);
    else
        drawQlvResult(dc, image, resultMode, formatter, toZoomBox(image, m_bounds), handles, m_phaseName,
                      color, m_seriesCopy, m_labelRate, true, m_pairVolume);
}

void registerVentricleAnnotations() {
    // The creator receives the type name it was registered under, so one lambda without captures
    // serves both phases and getTypeName returns that same name.
    for (const char* phase : {AntFreeQLV::kEndDiastole, AntFreeQLV::kEndSystole})
        AntFactory::registerCreator(phase, [](const std::string& type, IniFile&, const std::string&) {
            return std::unique_ptr<AntObject>(std::make_unique<AntFreeQLV>(type));
        });
}

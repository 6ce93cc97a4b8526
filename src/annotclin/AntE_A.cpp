/*
 * Builds a measurement from five points set one after another and draws it as connected segments
 * with a label. Each creation step appends a point, moves it and checks it against its neighbours;
 * step 4 completes the object. The result is computed on request from the calibrated points and
 * has to be invalidated when they change.
 */
#include "annotclin/AntE_A.h"

#include "annot/AntFactory.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/StraightLine.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

/// The calibration kind of the measurement (time per pixel in x, velocity in y), also the
/// kind of its label text.
constexpr const char* kEACalibration = "P";
constexpr int kEAText = 'P';
/// The step of the fifth point: the object is complete.
constexpr int kLastStep = 4;

} // namespace

AntE_A::AntE_A() = default;

AntE_A::~AntE_A() = default;

// Appending keeps a point's index equal to its step, which dragCreate relies on, so this must run
// exactly once per step.
void AntE_A::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    onZoomChanged(image);
    m_points.push_back(point);
    clearResultText();
}

void AntE_A::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step >= 0 && static_cast<std::size_t>(step) < m_points.size())
        m_points[static_cast<std::size_t>(step)] = point;
}

int AntE_A::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (step == 0)
        return 1;
    // Neighbours are compared after division by the rate; if any two coincide, the step returns 0.
    // A single point has no neighbour, so step 0 skips this.
    for (std::size_t i = 1; i < m_points.size(); ++i)
        if (divideByRate(m_points[i - 1]) == divideByRate(m_points[i]))
            return 0;
    if (step < kLastStep)
        return 1;
    clearResultText();
    return 2;
}

bool AntE_A::finishCreate(gfx::Point) {
    return false;
}

int AntE_A::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (m_points.size() < 2)
        return handle::kNone;
    const std::vector<gfx::Point> view = viewPoints(image);
    // The loop below reports only second ends, so the first vertex needs its own test.
    if (isNearPoint(view[0], point, kHitTolerance))
        return makeHandleCode(kVertexHandle, 0);
    unsigned onSegment = 0;
    for (std::size_t i = 1; i < view.size(); ++i) {
        const int hit = hitTestLine(LineSegment(view[i - 1], view[i]), point, kHitTolerance);
        if (hit == handle::kSecondEnd)
            return makeHandleCode(kVertexHandle, static_cast<unsigned>(i));
        // A segment hit is only remembered, so that a vertex further on still wins. Segments count
        // from 1, leaving 0 for no hit.
        if (hit != handle::kNone)
            onSegment = static_cast<unsigned>(i);
    }
    if (onSegment != 0)
        return makeHandleCode(handle::kBody, onSegment);
    return AntObject::hitTest(image, point, extra, step);
}

void AntE_A::clearResultText() {
    AntEchoPoly::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntE_A::getMeasureResult(ImageInfo* image, int) {
    return annot::measuredResult(m_result, [&](MeasureDistance& result) {
        if (!image)
            return;
        result.measureEA(*image, calibratedPoints(image, kEACalibration), getScaleRate(), 0);
    });
}

void AntE_A::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                  bool handles, int resultMode, int step) {
    // Counted before the empty check, so an object without points still takes a number.
    if (formatter)
        ++formatter->labelNumber;
    if (m_points.empty())
        return;
    const std::vector<gfx::Point> view = viewPoints(image);
    if (step == 0) {
        drawPointMark(antiAlias, dc, view[0], getMarkSize(), false, m_color, 1, m_drawType,
                      getContrastColor(), 0, {});
        if (annot::isNumberMode(formatter, image, getTypeName()))
            drawNumber(dc, image, view[0], formatter->labelNumber);
        return;
    }
    drawPolygon(antiAlias, dc, view, false, handles, m_color, getLineWidth(image), m_drawType,
                getContrastColor(), 0, 0, {});
    // The label waits for the fifth point and is placed by the first segment.
    if ((step < 0 || step >= kLastStep) && m_points.size() >= 2)
        drawResultForLine(dc, image, resultMode, formatter, LineSegment(getPoint(0), getPoint(1)), handles,
                          true, kEAText);
}

// The creator ignores its arguments and returns a default-constructed object.
void registerEchoEAAnnotations() {
    AntFactory::registerCreator("e_a", [](const std::string&, IniFile&, const std::string&) {
        return std::unique_ptr<AntObject>(std::make_unique<AntE_A>());
    });
}

#include "annotclin/AntFTA.h"

#include <cmath>
#include <string>
#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureFTA.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

constexpr const char* kLeftKey = "ISLEFT";
/// The keys of line n, from 1.
constexpr const char* kAntFTAStartKey = "START%d";
constexpr const char* kAntFTAEndKey = "END%d";
/// Below this the axes count as parallel: their crossing would lie beyond any image.
constexpr double kSmallestDeterminant = 1e-9;
/// The arc's radius in stored units.
constexpr int kAntFTAArcRadius = 30;
/// The label hit test takes the label centred both ways.
constexpr int kAntFTALabelTestAlign = kAnchorCentre | kAnchorMiddle;

/// Rounds as the stored crossings were: plus 0.5, truncated, kept a double until it is known to
/// lie inside the image.
double roundedUp(double v) {
    // 2.5 becomes 3 and 2.4 becomes 2. Truncation goes towards zero, so -1.2 becomes 0. Staying a
    // double matters because nearly parallel axes can cross at a value too large for an int.
    return std::trunc(v + 0.5);
}

// The right and bottom edges are outside, unlike in clipLineToRect, which accepts points on all
// four edges.
bool inside(const gfx::Rect& r, double x, double y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

AntFTA::AntFTA() : Cloneable(4, true, true, true) {}
AntFTA::~AntFTA() = default;

void AntFTA::copy(const AntFTA& source, double factor, double dx, double dy) {
    copyLines(source, factor, dx, dy);
    m_isLeft = source.m_isLeft;
    // The copy counts as a complete figure even if the source was still being drawn.
    m_progress = -1;
}

// The lines must already be in the given zoom: they are stored unscaled and the zoom becomes their
// rate.
void AntFTA::setLines(const LineSegment (&lines)[4], double zoom) {
    m_lines.assign(std::begin(lines), std::end(lines));
    m_rate = zoom;
}

// The axes.

bool AntFTA::midpointLine(const LineSegment& a, const LineSegment& b, double& A, double& B, double& C) {
    // A line without length does not count as drawn, so it gives no midpoint.
    if (a.getLength() == 0 || b.getLength() == 0) {
        return false;
    }
    const double max = (double(a.x1) + a.x2) * 0.5, may = (double(a.y1) + a.y2) * 0.5;
    const double mbx = (double(b.x1) + b.x2) * 0.5, mby = (double(b.y1) + b.y2) * 0.5;
    // The axis is A*x + B*y + C = 0. Midpoints (10, 0) and (10, 20) give A = -20, B = 0 and C =
    // 200, which is x = 10. If both midpoints coincide, A and B are both 0 and there is no axis.
    A = may - mby;
    B = mbx - max;
    C = mby * max - mbx * may;
    return A != 0 || B != 0;
}

LineSegment AntFTA::clipLineToRect(const LineSegment& a, const LineSegment& b, const gfx::Rect& rect) {
    double A = 0, B = 0, C = 0;
    if (!midpointLine(a, b, A, B, C)) {
        return {};
    }
    std::vector<DoublePoint> found;
    // An edge parallel to the line gives no candidate.
    const auto atY = [&](double y) {
        if (A != 0) {
            const double x = roundedUp(-(B * y + C) / A);
            if (x >= rect.left && x <= rect.right) {
                found.push_back({x, y});
            }
        }
    };
    const auto atX = [&](double x) {
        if (B != 0) {
            const double y = roundedUp(-(A * x + C) / B);
            if (y >= rect.top && y <= rect.bottom) {
                found.push_back({x, y});
            }
        }
    };
    // The order of the edges sets the order of the ends: a hit on the top edge comes first and one
    // on the bottom edge last. computeAngle relies on this when it takes the femoral axis's first
    // end and the tibial axis's second.
    atY(rect.top);
    atX(rect.left);
    atX(rect.right);
    atY(rect.bottom);
    // Only exactly two hits make a chord; for any other number the caller gets an empty line.
    if (found.size() != 2) {
        return {};
    }
    return LineSegment(geometry::truncateToInt(found[0].x), geometry::truncateToInt(found[0].y),
                       geometry::truncateToInt(found[1].x), geometry::truncateToInt(found[1].y));
}

LineSegment AntFTA::getSegment(int index, ImageInfo* image) const {
    if (index < 0 || index > kTibialAxis) {
        return {};
    }
    // The calls this method makes to itself for the axes end here, since they ask for drawn lines
    // only.
    if (index < kFemoralAxis) {
        return getLine(index);
    }
    // The femoral axis once line 2 is done, the tibial one once the figure is complete.
    if (!image || m_progress > 3 || (m_progress >= 0 && m_progress < 2 * index - 7)) {
        return {};
    }
    // The clipping is done in image pixels, because the rectangle is the image's size in pixels.
    // The lines are therefore divided by the rate first and the chord is scaled back to stored
    // units afterwards.
    const int first = index == kFemoralAxis ? 0 : 2;
    const LineSegment a(divideByRate(getSegment(first, image).asRect()));
    const LineSegment b(divideByRate(getSegment(first + 1, image).asRect()));
    LineSegment chord = clipLineToRect(a, b, {0, 0, image->getColumns(), image->getRows()});
    chord.scale(m_rate);
    return chord;
}

bool AntFTA::computeAngle(ImageInfo* image, double& angle, gfx::Point& x, gfx::Point& p,
                          gfx::Point& q) const {
    if (!image) {
        return false;
    }
    // Everything up to the angle is worked out in image pixels. The output arguments are written
    // only on success, so a caller must not use them after false.
    LineSegment lines[4];
    for (int i = 0; i < 4; ++i) {
        lines[i] = LineSegment(divideByRate(getSegment(i, image).asRect()));
    }
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
    if (!midpointLine(lines[0], lines[1], a1, b1, c1) || !midpointLine(lines[2], lines[3], a2, b2, c2)) {
        return false;
    }
    const double det = a2 * b1 - b2 * a1;
    if (std::fabs(det) < kSmallestDeterminant) {
        return false;
    }
    const gfx::Rect bounds{0, 0, image->getColumns(), image->getRows()};
    // Solves the two axis equations together. With x = 10 as (-20, 0, 200) and y = 50 as (0, 20,
    // -1000), det is 400, cx is 4000 / 400 = 10 and cy is -20000 / -400 = 50.
    const double cx = roundedUp((b2 * c1 - c2 * b1) / det);
    const double cy = roundedUp((a2 * c1 - c2 * a1) / -det);
    if (bounds.isEmpty() || !inside(bounds, cx, cy)) {
        return false;
    }
    const LineSegment femoral = getSegment(kFemoralAxis, image), tibial = getSegment(kTibialAxis, image);
    // An axis is empty while creation has not reached it or when clipping found no chord, so an
    // unfinished figure yields no angle here.
    if (!femoral.isValid() || !tibial.isValid()) {
        return false;
    }
    const gfx::Point meeting{int(cx), int(cy)};
    const gfx::Point top = divideByRate(femoral.firstEnd()), bottom = divideByRate(tibial.secondEnd());
    const double ux = double(top.x) - meeting.x, uy = double(top.y) - meeting.y;
    const double vx = double(bottom.x) - meeting.x, vy = double(bottom.y) - meeting.y;
    // The signed angle from the femoral ray to the tibial ray, positive when clockwise with y
    // downwards. A crossing at (100, 100) with ends (100, 0) and (110, 200) gives about 174.3,
    // which the left side reports as 185.7.
    angle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180 / geometry::kPi;
    if (m_isLeft) {
        angle = 360 - angle;
    }
    x = scalePoint(meeting, m_rate);
    p = scalePoint(top, m_rate);
    q = scalePoint(bottom, m_rate);
    return true;
}

// Stored forms.

void AntFTA::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setBool(section, kLeftKey, m_isLeft);
    saveLines(ini, section, kAntFTAStartKey, kAntFTAEndKey);
}

bool AntFTA::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    // A section without the key loads as left.
    m_isLeft = ini.getBool(section, kLeftKey, true);
    loadLines(ini, section, kAntFTAStartKey, kAntFTAEndKey);
    return true;
}

void AntFTA::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlBool("isleft", m_isLeft);
    writeXmlLines(stream, "start%d", "end%d");
}

// Creation and editing.

void AntFTA::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The rate has to follow the image's zoom before the clicked point is stored, as the point
    // counts in that zoom.
    onZoomChanged(image);
    // The index of the last finished line, with 0 also standing for none: steps 0 to 3 give 0, 0,
    // 1 and 2. The femoral axis can thus show from step 2 on.
    m_progress = step == 0 ? 0 : step - 1;
    AntObject::beginCreate(image, point, extra, step);
    if (LineSegment* line = stepLine(step)) {
        *line = LineSegment(point, point);
    }
}

void AntFTA::dragCreate(ImageInfo*, gfx::Point point, int step) {
    LineSegment* line = stepLine(step);
    if (!line) {
        return;
    }
    const gfx::Point end = platform::desktop::keyState().shiftHeld()
                               ? constrainPointRotated(line->firstEnd(), point, false)
                               : point;
    line->x2 = end.x, line->y2 = end.y;
    // Earlier lines cannot complete an angle, so only the fourth drops the result.
    if (step == 3) {
        clearResultText();
    }
}

int AntFTA::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    LineSegment* line = stepLine(step);
    if (!line) {
        return 0;
    }
    // The final point goes through the same Shift constraint as the drag, and only then is the
    // line checked. 0 rejects it, 1 asks for the next line and 2 ends the figure.
    dragCreate(image, point, step);
    if (!line->isValid()) {
        return 0;
    }
    if (step < 3) {
        m_progress = step;
        return 1;
    }
    // Releases both axes, the arc and the label, which stay hidden while this is 0 or more.
    m_progress = -1;
    clearResultText();
    return 2;
}

bool AntFTA::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // The result is dropped only when a line drag was really committed.
    if (commitDraggedLine()) {
        clearResultText();
    }
    return AntObject::endDrag(image, point);
}

bool AntFTA::hitResultText(ImageInfo* image, gfx::Point point) {
    if (!m_resultRect.isEmpty()) {
        LineSegment leader;
        const gfx::Rect box =
            calcResultRect(image, m_resultRect, m_resultAnchor, kAntFTALabelTestAlign, false, leader);
        if (box.contains(flipRotatePoint(point, image))) {
            // A click on the label switches the side, for example from 174.3 to 185.7 degrees.
            // This test comes before the base class's, so such a click does not reach it.
            m_isLeft = !m_isLeft;
            clearResultText();
            return true;
        }
    }
    return AntObject::hitResultText(image, point);
}

void AntFTA::mirror(int width) {
    mirrorLines(width);
    // Mirroring reverses the sign of the raw angle, so the side changes with it to keep the same
    // angle up to a full turn.
    m_isLeft = !m_isLeft;
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntFTA::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The lines made so far: all four once the figure is complete.
    const int count = step < 0 || step > 3 ? getLineCount() : step + 1;
    if (const int code = hitTestLines(image, point, count, false)) {
        return code;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Measuring and drawing.

void AntFTA::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntFTA::getMeasureResult(ImageInfo* image, int) {
    // The returned pointer is not null, but the result stays invalid when no angle can be
    // computed. A valid result is not recomputed, so any change to the lines must go through
    // clearResultText.
    if (!m_result) {
        m_result = std::make_unique<MeasureFTA>();
    }
    double angle = 0;
    gfx::Point x, p, q;
    if (!m_result->isValid() && computeAngle(image, angle, x, p, q)) {
        m_result->setAngle(angle);
    }
    return m_result.get();
}

void AntFTA::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                  bool handles, int resultMode, int step) {
    if (!dc) {
        return;
    }
    const int width = getLineWidth(image);
    // Counted up before drawing, because the numbers beside the lines use the new value.
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    const auto drawPart = [&](const LineSegment& stored, bool withHandles, bool number) {
        int angle = 0;
        gfx::Point centre;
        const LineSegment view(rectToView(stored.asRect(), image, angle, centre));
        drawLine(antiAlias, dc, view, withHandles, m_color, width, m_drawType, getContrastColor(), 0, angle,
                 centre);
        if (number) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        }
    };
    const int last = step < 0 || step > 3 ? 3 : step;
    for (int i = 0; i <= last; ++i) {
        drawPart(getSegment(i, image), handles, numbers);
    }
    for (int axis : {kFemoralAxis, kTibialAxis}) {
        const LineSegment chord = getSegment(axis, image);
        // An axis that is not ready comes back empty and is skipped. Axes get neither handles nor
        // numbers, as they follow from the lines.
        if (chord.getLength() != 0) {
            drawPart(chord, false, false);
        }
    }
    if (m_progress >= 0) {
        return;
    }
    double degrees = 0;
    gfx::Point x, p, q;
    if (!computeAngle(image, degrees, x, p, q)) {
        return;
    }
    // Drawing also moves the object's centre to the crossing.
    setCenter(x);
    const gfx::Rect box{x.x - kAntFTAArcRadius, x.y - kAntFTAArcRadius, x.x + kAntFTAArcRadius,
                        x.y + kAntFTAArcRadius};
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = arcToView(box, p, q, image, angle, centre);
    // A mirrored view reverses the sense of turning, so the arc has to run the other way to span
    // the same side.
    const bool counterClockwise = image && image->isMirrored() ? !m_isLeft : m_isLeft;
    drawArc(antiAlias, dc, view, p, q, counterClockwise, m_color, width, m_drawType, getContrastColor(), 0,
            angle, centre);
    // Reuses the angle just computed for a result that was cleared; no result object is created
    // here.
    if (m_result && !m_result->isValid()) {
        m_result->setAngle(degrees);
    }
    drawResultForPoint(dc, image, 0, formatter, x, handles, true, kPlainResult);
}

#include "annot/AntPt2Line.h"

#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

constexpr const char* kFirstKey = "FIRST";
constexpr const char* kSecondKey = "SECOND";
/// The stored form's key of the free point, spelt as files have it.
constexpr const char* kPointKey = "THARD";
/// The perpendicular: the body of part 1.
constexpr int kPerpendicularCode = makeHandleCode(handle::kBody, 1);
/// Which side of the segment the foot lies: before the first end or past the second.
constexpr int kBeforeFirst = 1;
constexpr int kPastSecond = 2;

gfx::Point offsetPoint(gfx::Point p, gfx::Point delta) {
    return {geometry::clampToInt(std::int64_t{p.x} + delta.x),
            geometry::clampToInt(std::int64_t{p.y} + delta.y)};
}

} // namespace

AntPt2Line::AntPt2Line() = default;
AntPt2Line::~AntPt2Line() = default;

std::unique_ptr<AntObject> AntPt2Line::clone() const {
    auto copied = std::make_unique<AntPt2Line>();
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntPt2Line::copy(const AntPt2Line& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_line = source.m_line;
    m_point = source.m_point;
    if (dx != 0 || dy != 0) {
        const gfx::Point delta = toStoredPoint(dx, dy);
        m_line.offsetBy(delta);
        m_point = offsetPoint(m_point, delta);
    }
}

void AntPt2Line::setGeometry(const LineSegment& line, gfx::Point point, double zoom) {
    m_line = line;
    m_point = point;
    m_rate = zoom;
    updateCenter();
}

void AntPt2Line::updateCenter() {
    setCenter(meanPoint({m_line.firstEnd(), m_line.secondEnd(), m_point}));
}

LineSegment AntPt2Line::getLineInEffect() const {
    return applyDrag(m_line, handleKind(m_dragKind), m_dragSegment.firstEnd(), m_dragSegment.secondEnd());
}

gfx::Point AntPt2Line::getPoint() const {
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    if (m_dragKind == kPerpendicularCode) {
        return offsetPoint(m_point, {current.x - start.x, current.y - start.y});
    }
    return handleKind(m_dragKind) == kVertexHandle ? current : m_point;
}

// Persistence.

void AntPt2Line::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kFirstKey, m_line.firstEnd());
    ini.setPoint(section, kSecondKey, m_line.secondEnd());
    ini.setPoint(section, kPointKey, m_point);
}

bool AntPt2Line::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    m_line = LineSegment(ini.getPoint(section, kFirstKey, {0, 0}), ini.getPoint(section, kSecondKey, {0, 0}));
    m_point = ini.getPoint(section, kPointKey, {0, 0});
    return true;
}

void AntPt2Line::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("first", m_line.firstEnd());
    stream.writeXmlPoint("second", m_line.secondEnd());
    stream.writeXmlPoint("thard", m_point);
}

void AntPt2Line::writeGraphic(SFElementSet& set) const {
    addLineGraphic(set, m_line);
    addPointGraphic(set, m_point.x, m_point.y);
}

// Creation and dragging.

void AntPt2Line::beginCreate(ImageInfo*, gfx::Point point, int, int step) {
    if (step == 0) {
        m_line = LineSegment(point, point);
    } else if (step == 1) {
        m_point = point;
    }
}

void AntPt2Line::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step == 0) {
        m_line.x2 = point.x;
        m_line.y2 = point.y;
    } else if (step == 1) {
        m_point = point;
        clearResultText();
    }
}

int AntPt2Line::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    updateCenter();
    if (step != 0) {
        clearResultText();
        return 2;
    }
    return divideByRate(m_line.firstEnd()) == divideByRate(m_line.secondEnd()) ? 0 : 1;
}

bool AntPt2Line::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double a = getDisplayRate(image);
    m_line.scale(a);
    m_point = scalePoint(m_point, a);
    return AntObject::beginDrag(image, point, handleCode);
}

void AntPt2Line::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    switch (handleKind(m_dragKind)) {
    case handle::kBody:
    case handle::kFirstEnd:
    case handle::kSecondEnd:
    case kVertexHandle:
        clearResultText();
        break;
    default:
        break;
    }
}

bool AntPt2Line::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const LineSegment line = getLineInEffect();
    const gfx::Point p = getPoint();
    m_line = line;
    m_point = p;
    updateCenter();
    return AntObject::endDrag(image, point);
}

void AntPt2Line::mirror(int width) {
    const int w = geometry::roundToInt(getScaleRate() * width);
    m_line.x1 = w - m_line.x1;
    m_line.x2 = w - m_line.x2;
    m_point.x = geometry::clampToInt(std::int64_t{w} - m_point.x);
    updateCenter();
    clearResultText();
    AntObject::mirror(width);
}

void AntPt2Line::onZoomChanged(ImageInfo* image) {
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before) {
        m_line.scale(m_rate / before);
        m_point = scalePoint(m_point, m_rate / before);
    }
}

bool AntPt2Line::transform(double angle, double dx, double dy) {
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    m_line.offsetBy(delta);
    m_point = offsetPoint(m_point, delta);
    const gfx::Point about = meanPoint({m_line.firstEnd(), m_line.secondEnd(), m_point});
    const int turn = wholeTurn(getDegree(), angle);
    rotateSegments({&m_line}, about, turn);
    m_point = ::rotatePoint(m_point, about, turn);
    setDegree(angle);
    return true;
}

// Tests.

int AntPt2Line::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const LineSegment line = getLineInEffect();
    if (const int code = hitTestLine(line, point, kHitTolerance)) {
        return code;
    }
    if (step > 0 || step == -1) {
        const gfx::Point p = getPoint();
        if (LineSegment(p, point).getLength() <= kHitTolerance) {
            return kVertexHandle;
        }
        int side = 0;
        const LineSegment perpendicular(line.perpendicularFootWithSide(p, side), p);
        if (hitTestLine(perpendicular, point, kHitTolerance)) {
            return kPerpendicularCode;
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntPt2Line::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    const LineSegment line = getLineInEffect();
    return isInsidePolygon(line.firstEnd(), polygon) && isInsidePolygon(line.secondEnd(), polygon) &&
           isInsidePolygon(getPoint(), polygon);
}

// Measuring and drawing.

void AntPt2Line::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntPt2Line::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureDistance& result) {
        if (image) {
            const gfx::Point p = getPoint();
            result.measureLine(*image, LineSegment(getLineInEffect().perpendicularFoot(p), p), getScaleRate(),
                               0);
        }
    });
}

void AntPt2Line::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const LineSegment line = getLineInEffect();
    const LineSegment view(rectToView(line.asRect(), image, angle, centre));
    drawLine(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, getContrastColor(), 0,
             angle, centre);
    if (step == 0) {
        if (numbers) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        }
        return;
    }
    const gfx::Point p = getPoint();
    int side = 0;
    const gfx::Point foot = line.perpendicularFootWithSide(p, side);
    const auto toView = [&](gfx::Point a, gfx::Point b) {
        int ignoredAngle = 0;
        gfx::Point ignoredCentre;
        return LineSegment(rectToView(LineSegment(a, b).asRect(), image, ignoredAngle, ignoredCentre));
    };
    if (side == kBeforeFirst) {
        drawDottedLine(dc, toView(line.firstEnd(), foot), m_color, 1, angle, centre);
    } else if (side == kPastSecond) {
        drawDottedLine(dc, toView(line.secondEnd(), foot), m_color, 1, angle, centre);
    }
    drawGuideLine(dc, image, toView(foot, p), m_color, getLineWidth(image), angle, centre);
    int halfSize = 0, markWidth = 1;
    annot::internal::markSize(image, halfSize, markWidth);
    int pointAngle = 0;
    gfx::Point pointCentre;
    const gfx::Point at = pointToView(p, image, pointAngle, pointCentre);
    drawPointMark(antiAlias, dc, at, halfSize, handles, m_color, markWidth, m_drawType, getContrastColor(),
                  angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        drawNumber(dc, image, at, formatter->labelNumber);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, LineSegment(foot, p).getCenter(), handles, true,
                           kPlainResult);
    }
}

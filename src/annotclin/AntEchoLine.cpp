/*
 * Implements a two-point line that measures distance, time, speed or acceleration; the four kinds
 * differ only in the calibration letter and label kind their constructors pass. On ultrasound some
 * kinds keep the line level or upright while it is drawn or an end is dragged. During a drag
 * m_segment stays as it was when the drag began and getLine supplies the moved line, until endDrag
 * stores it. Measuring calibrates the image at the first end and remembers the region found there,
 * which endDrag compares to decide whether a moved line must be measured again.
 */
#include "annotclin/AntEchoLine.h"

#include "annot/AntFactory.h"
#include "annot/HandleCode.h"
#include "annot/StraightLine.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureDistance.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kAntEchoLineStartKey = "START";
constexpr const char* kAntEchoLineEndKey = "END";
constexpr const char* kSplitKey = "SPLIT";
// The calibration kinds of the four classes.
constexpr char kEchoDistanceKind = 'I';
constexpr char kTimeKind = 'J';
constexpr char kSpeedKind = 'K';
constexpr char kAccelKind = 'L';
/// The result-text kind that shows the result's own label (an echo distance off ultrasound).
constexpr int kAntEchoLinePlainResult = -1;
/// The spatial format of an M-mode ultrasound region.
constexpr int kMModeFormat = 2;
/// Lines shorter than this, in image pixels, are discarded at creation.
constexpr double kMinLength = 3;

bool isEnd(int kind) {
    return kind == handle::kFirstEnd || kind == handle::kSecondEnd;
}

// A null image counts as not ultrasound, so callers need no check of their own.
bool isUltrasound(const ImageInfo* image) {
    return image && image->isUltrasound();
}

gfx::Point rounded(const DoublePoint& p) {
    return {roundToInt(p.x), roundToInt(p.y)};
}

template <typename Kind> AntFactory::Creator antEchoLineCreatorOf() {
    return [](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>();
    };
}

} // namespace

// The calibration letter picks the unit and the direction an end is held to; the label only
// selects the kind of result text.
AntEchoLine::AntEchoLine(char calibration, int label) : m_calibration(calibration), m_label(label) {}

AntEchoLine::~AntEchoLine() = default;

void AntEchoLine::copy(const AntEchoLine& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_segment = source.m_segment;
    if (dx != 0 || dy != 0)
        m_segment.offsetBy(toStoredPoint(dx, dy));
    m_split = source.m_split;
}

// Lays the drag in progress over the stored segment without changing it. Code that needs the line
// as the user sees it should call this rather than read m_segment.
LineSegment AntEchoLine::getLine() const {
    return annot::applyDrag(m_segment, handleKind(m_dragKind), m_dragSegment.firstEnd(),
                            m_dragSegment.secondEnd());
}

gfx::Point AntEchoLine::getAnchorPoint() const {
    return getLine().firstEnd();
}

// Returns the index of the first region that contains the first end, or -1 for none or a null
// image. The upper limits are exclusive: a region with x0 = 100 and x1 = 300 holds x 299 but not
// 300, so neighbours sharing an edge do not both claim it. Where regions overlap, the lower index
// wins.
int AntEchoLine::regionUnderFirstEnd(ImageInfo* image) const {
    if (!image)
        return -1;
    const gfx::Point at = rounded(toImagePoint(image, getAnchorPoint().x, getAnchorPoint().y));
    const auto& regions = image->getUltrasoundRegions();
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const UltrasoundRegion& r = regions[i];
        if (at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1)
            return static_cast<int>(i);
    }
    return -1;
}

bool AntEchoLine::inMModeRegion(ImageInfo* image) const {
    return isUltrasound(image) && image->getRegionSpatialFormat(rounded(toImagePoint(
                                      image, getAnchorPoint().x, getAnchorPoint().y))) == kMModeFormat;
}

// Persistence.

void AntEchoLine::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kAntEchoLineStartKey, m_segment.firstEnd());
    ini.setPoint(section, kAntEchoLineEndKey, m_segment.secondEnd());
    ini.setInt(section, kSplitKey, m_split);
}

bool AntEchoLine::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_segment = LineSegment(ini.getPoint(section, kAntEchoLineStartKey, {0, 0}),
                            ini.getPoint(section, kAntEchoLineEndKey, {0, 0}));
    m_split = annot::readSplit(ini, section, m_split, "AntEchoLine");
    return true;
}

void AntEchoLine::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("start", m_segment.firstEnd());
    stream.writeXmlPoint("end", m_segment.secondEnd());
    // The INI form stores the split even when it is 0; the XML form leaves it out then.
    if (m_split > 0)
        stream.writeXmlInt("split", m_split);
}

void AntEchoLine::writeGraphic(SFElementSet& set) const {
    addLineGraphic(set, m_segment);
}

// Creation and dragging.

void AntEchoLine::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    // Both ends start on the click, and dragCreate then moves only the second.
    m_segment = LineSegment(point, point);
}

void AntEchoLine::dragCreate(ImageInfo* image, gfx::Point point, int) {
    // The rule is looked up in image pixels, so the first end is converted from stored units.
    const gfx::Point first = rounded(toImagePoint(image, m_segment.x1, m_segment.y1));
    if (const int rule = annot::ultrasoundLineRule(image, first)) {
        // A rule from the image overrides the Shift key. With the first end at (10, 20) and the
        // mouse at (50, 33), the horizontal rule puts the second end at (50, 20) and any other
        // rule puts it at (10, 33).
        if (rule == annot::kHorizontalLineRule)
            m_segment.x2 = point.x, m_segment.y2 = m_segment.y1;
        else
            m_segment.x2 = m_segment.x1, m_segment.y2 = point.y;
        clearResultText();
        return;
    }
    const gfx::Point end = platform::desktop::keyState().shiftHeld()
                               ? constrainPoint(m_segment.firstEnd(), point, false)
                               : point;
    m_segment.x2 = end.x;
    m_segment.y2 = end.y;
    clearResultText();
}

int AntEchoLine::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    // The release point goes through the same rule as the moves, so the length tested next is that
    // of the final line. A line held level but pulled straight down has length 0 and is discarded.
    dragCreate(image, point, step);
    if (LineSegment(divideByRate(m_segment.asRect())).getLength() < kMinLength)
        return 0;
    clearResultText();
    return 2;
}

// Holds a dragged end to the direction its kind measures: a time stays level, a speed upright, and
// a distance upright only in an M-mode region. An acceleration, or a line on another kind of
// image, moves freely. With y1 = 80, a time end dragged to (140, 95) lands on (140, 80). The
// coordinates of m_segment can serve as the reference because they do not change during the drag.
gfx::Point AntEchoLine::heldEnd(ImageInfo* image, gfx::Point point) const {
    if (!isUltrasound(image))
        return point;
    if (m_calibration == kEchoDistanceKind && m_dragInMMode)
        point.x = m_dragAnchor.x;
    else if (m_calibration == kTimeKind)
        point.y = m_segment.y1;
    else if (m_calibration == kSpeedKind)
        point.x = m_segment.x1;
    return point;
}

bool AntEchoLine::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    m_dragInMMode = inMModeRegion(image);
    m_segment.scale(getDisplayRate(image));
    if (isEnd(handleKind(handleCode)) && isUltrasound(image)) {
        // The anchor is the end that stays put, and it is read after the scaling so that it
        // matches the mouse coordinates. If both ends lie within tolerance, the first counts as
        // the one grabbed.
        m_dragAnchor = isNearPoint(point, m_segment.firstEnd(), kHitTolerance) ? m_segment.secondEnd()
                                                                               : m_segment.firstEnd();
        point = heldEnd(image, point);
    }
    return AntObject::beginDrag(image, point, handleCode);
}

void AntEchoLine::drag(ImageInfo* image, gfx::Point point) {
    if (isEnd(handleKind(m_dragKind))) {
        point = heldEnd(image, point);
        // Moving an end changes the measured value at once. A body drag keeps the length and
        // slope, so its result stands until endDrag has looked at the region.
        clearResultText();
    }
    AntObject::drag(image, point);
}

bool AntEchoLine::endDrag(ImageInfo* image, gfx::Point point) {
    // The release holds the moving end as the drag did.
    drag(image, point);
    // Read while the drag is still in force, before the segment takes it.
    const int region = regionUnderFirstEnd(image);
    m_segment = getLine();
    // Another region may have another calibration, so the old value holds only while the first end
    // stays in the region it was measured in. A line measured in region 0 and dropped in region 1,
    // or outside them all (-1), is measured again.
    if (handleKind(m_dragKind) == handle::kBody && region != m_measuredRegion)
        clearResultText();
    return AntObject::endDrag(image, point);
}

LineSegment AntEchoLine::viewLine(ImageInfo* image) const {
    // Each end on its own: on a mirrored image a mapped box would reflect the line's slope.
    const LineSegment inEffect = getLine();
    return LineSegment(toZoomPoint(image, inEffect.firstEnd()), toZoomPoint(image, inEffect.secondEnd()));
}

// A click on the line itself, not only on its label, is handled here: it steps to the next
// division and reports the click as used. The result is cleared because the split goes into the
// measurement.
bool AntEchoLine::hitResultText(ImageInfo* image, gfx::Point point) {
    if (viewLine(image).hitTest(point, kHitTolerance) == 0)
        return AntObject::hitResultText(image, point);
    m_split = annot::nextSplit(m_split);
    clearResultText();
    return true;
}

void AntEchoLine::mirror(int width) {
    const int w = roundToInt(width * getScaleRate());
    // Each end is reflected in place, so the first end stays the first and still decides the
    // region and calibration.
    m_segment.x1 = geometry::reflect(w, m_segment.x1);
    m_segment.x2 = geometry::reflect(w, m_segment.x2);
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntEchoLine::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (!image)
        return handle::kNone;
    // The line is tested before the label, so it wins where the two overlap.
    const int code = hitTestLine(viewLine(image), point, kHitTolerance);
    return code != handle::kNone ? code : AntObject::hitTest(image, point, extra, step);
}

bool AntEchoLine::snapPoint(ImageInfo* image, gfx::Point& point) const {
    // The line is mapped to the view first, so the point has to be given in view coordinates and
    // is snapped in them.
    return snapToSegment(viewLine(image), point);
}

bool AntEchoLine::isInsideRect(ImageInfo* image, const gfx::Rect& box) const {
    const gfx::Rect b = box.normalized();
    const auto inside = [&](gfx::Point p) {
        return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
    };
    const LineSegment line = viewLine(image);
    // Testing the two ends is enough: a rectangle is convex, so the line between two inside points
    // cannot leave it.
    return inside(line.firstEnd()) && inside(line.secondEnd());
}

bool AntEchoLine::intersects(ImageInfo* image, const AntEchoLine& other) const {
    return viewLine(image).intersects(other.viewLine(image));
}

// Measuring and drawing.

void AntEchoLine::clearResultText() {
    AntObject::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntEchoLine::getMeasureResult(ImageInfo* image, int) {
    return annot::measuredResult(m_result, [&](MeasureDistance& result) {
        if (!image)
            return;
        const LineSegment line = getLine();
        // Kept for endDrag, which compares it with the region under the line after a move.
        m_measuredRegion = regionUnderFirstEnd(image);
        // Off ultrasound there are no regions to calibrate from, so the line is measured as a
        // plain distance, whatever its kind.
        if (!image->isUltrasound()) {
            result.measureLine(*image, line, getScaleRate(), m_split);
            return;
        }
        const gfx::Point at = rounded(toImagePoint(image, line.x1, line.y1));
        // Calibrates at the first end of the line in effect, before measureEcho runs, so a line in
        // mid-drag uses the place where it is shown. The letter becomes a one-character string,
        // 'J' giving "J".
        image->doEchoCalibration(at.x, at.y, std::string(1, m_calibration), nullptr);
        // The slope for an acceleration, millimetres for an echo distance, else the region's
        // own unit (seconds, cm/s).
        result.measureEcho(*image, line, getScaleRate(), m_split, m_calibration);
    });
}

void AntEchoLine::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                       bool handles, int resultMode, int) {
    const int label =
        m_calibration == kEchoDistanceKind && !isUltrasound(image) ? kAntEchoLinePlainResult : m_label;
    // Passes the line in effect, so a drag shows at once. The callback draws just the divided
    // line, from the view segment, angle and centre it is handed.
    drawMeasuredLine(dc, image, formatter, getLine(), handles, resultMode, label,
                     [&](const LineSegment& view, int angle, gfx::Point centre) {
                         annot::drawDividedLine(antiAlias, dc, view, m_split, handles, m_color,
                                                getLineWidth(image), m_drawType, getContrastColor(), angle,
                                                centre);
                     });
}

// The four kinds.

AntEchoDistance::AntEchoDistance() : Cloneable(kEchoDistanceKind, kEchoDistanceKind) {}

AntTime::AntTime() : Cloneable(kTimeKind, kTimeKind) {}

AntSpeed::AntSpeed() : Cloneable(kSpeedKind, kSpeedKind) {}

AntAccel::AntAccel() : Cloneable(kAccelKind, kAccelKind) {}

void registerEchoLineAnnotations() {
    // Each name stands for one concrete class, whose creator ignores its arguments and returns a
    // default-built object.
    AntFactory::registerCreator("echo_distance", antEchoLineCreatorOf<AntEchoDistance>());
    AntFactory::registerCreator("time", antEchoLineCreatorOf<AntTime>());
    AntFactory::registerCreator("speed", antEchoLineCreatorOf<AntSpeed>());
    AntFactory::registerCreator("accel", antEchoLineCreatorOf<AntAccel>());
}

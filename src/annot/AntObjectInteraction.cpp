// Creation, picking, dragging and moving of the base object, and the transforms that carry
// stored coordinates into the view with the image's zoom, mirror and rotation.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/AntObject.h"
#include "annot/HandleCode.h"
#include "annot/RegionAxes.h"
#include "annot/RegionGeometry.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;
using geometry::truncateToInt;

namespace {

/// The point about which the view turns, relative to the image's draw origin.
DoublePoint viewCentre(const ImageInfo& image) {
    double cx = 0, cy = 0, ox = 0, oy = 0;
    image.getZoomCenter(cx, cy, -1);
    image.getDrawOrigin(ox, oy, -1);
    return {cx - ox, cy - oy};
}

// A mirrored x is this width minus x. With 512 columns at a zoom of 2 the width is 1024, so x 100
// goes to 924.
double mirrorWidth(const ImageInfo& image) {
    return image.getColumns() * image.getZoom(false);
}

// ImageInfo::rotatePoint changes its first two arguments in place, so copies are turned and the
// caller's point stays as it was.
DoublePoint turn(const DoublePoint& p, const DoublePoint& centre, double degrees) {
    double x = p.x, y = p.y;
    ImageInfo::rotatePoint(x, y, centre.x, centre.y, degrees);
    return {x, y};
}

gfx::Point antObjectInteractionRounded(const DoublePoint& p) {
    return {roundToInt(p.x), roundToInt(p.y)};
}

/// The handle kinds a Shift drag holds to one of the object's axes.
bool isAxisLockedKind(int kind) {
    // The range test needs the codes from kFirstEnd to kCornerX2Y2 to stay consecutive. A kind
    // added between them would also be locked by Shift.
    return kind == handle::kBody || (kind >= handle::kFirstEnd && kind <= handle::kCornerX2Y2) ||
           (kind >= 13 && kind <= 16);
}

} // namespace

// Tells which of two points is further from p: 1 for a, -1 for b, 0 for equal distances. The
// coordinates become double before the subtraction, so distant points cannot overflow an int.
int compareDistances(gfx::Point p, gfx::Point a, gfx::Point b) {
    const double da = std::hypot(double(p.x) - a.x, double(p.y) - a.y);
    const double db = std::hypot(double(p.x) - b.x, double(p.y) - b.y);
    return da > db ? 1 : da < db ? -1 : 0;
}

// Creation.

void AntObject::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    m_createStart = point;
    if (!image) {
        m_degree = 0;
        return;
    }
    // Upright in the view: the object's turn cancels the image's.
    int r = image->getRotation() % 360;
    // In C++ the remainder keeps the sign of the rotation: -90 % 360 is -90, which becomes 270
    // here.
    if (r < 0) {
        r += 360;
    }
    // Brings the turn into the range above -180 up to 180, so 270 becomes -90 and 180 stays 180.
    const int s = r > 180 ? r - 360 : r;
    // rectToViewRotated adds the image's rotation to the object's degree, negated first when
    // mirrored. For a rotation of 90 the degree is therefore -90 in a plain image and 90 in a
    // mirrored one, and both sums come to 0.
    setDegree(image->isMirrored() ? s : -s);
}

// Picking.

int AntObject::hitTest(ImageInfo* image, gfx::Point point, int, int) {
    // The base object can be hit only on its result text, so without a text box there is nothing
    // to find.
    if (m_resultRect.isEmpty()) {
        return handle::kNone;
    }
    LineSegment leader;
    // The text box is placed in the view, so the point must be scaled, mirrored and turned as well
    // before the two are compared. The leader argument is only there to satisfy the call.
    const gfx::Rect box = calcResultRect(image, m_resultRect, m_resultAnchor, m_resultAlign, false, leader);
    const double a = getDisplayRate(image);
    const gfx::Point p = flipRotatePoint(truncateToInt(point.x * a), truncateToInt(point.y * a), image);
    return box.contains(p) ? handle::kResultText : handle::kNone;
}

// Takes the point out of the object's own turn, then carries it into the view where both text
// boxes are compared. It is not a pure query: a hit on the result text resets that text's
// placement. The caption is tested first, so where the boxes overlap the placement is kept.
bool AntObject::hitResultText(ImageInfo* image, gfx::Point point) {
    const gfx::Point inFrame = rotatePoint(point, true);
    const double a = getDisplayRate(image);
    const gfx::Point p = flipRotatePoint(truncateToInt(inFrame.x * a), truncateToInt(inFrame.y * a), image);
    if (!m_captionRect.isEmpty() && m_captionRect.contains(p)) {
        return true;
    }
    if (!m_resultRect.isEmpty() && m_resultRect.contains(p)) {
        // Picking the text hands its placement back to the automatic rule.
        m_resultLeave = false;
        m_resultOffset = {0, 0};
        return true;
    }
    return false;
}

int AntObject::hitTestLine(const LineSegment& segment, gfx::Point point, int tolerance) {
    // The segment test's numbers become handle codes: 1 and 2 are the two ends, 3 and 4 both mean
    // the line itself, and anything else is a miss.
    switch (hitTestSegmentXY(segment.x1, segment.y1, segment.x2, segment.y2, point.x, point.y, tolerance)) {
    case 1:
        return handle::kFirstEnd;
    case 2:
        return handle::kSecondEnd;
    case 3:
    case 4:
        return handle::kBody;
    default:
        return handle::kNone;
    }
}

int AntObject::hitTestCorners(const gfx::Rect& box, gfx::Point point) {
    // The corners are tried in this order and the first one within tolerance wins. On a box
    // smaller than the tolerance several corners match, and the top-left one is returned.
    const struct {
        int code;
        gfx::Point corner;
    } corners[] = {{handle::kCornerX1Y1, {box.left, box.top}},
                   {handle::kCornerX1Y2, {box.left, box.bottom}},
                   {handle::kCornerX2Y1, {box.right, box.top}},
                   {handle::kCornerX2Y2, {box.right, box.bottom}}};
    for (const auto& c : corners) {
        if (isNearPoint(c.corner, point, kHitTolerance)) {
            return c.code;
        }
    }
    return handle::kNone;
}

bool AntObject::isNearPoint(gfx::Point a, gfx::Point b, double tolerance) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y) <= tolerance;
}

// The ends are tried before the line, so a point close to an end lands exactly on it and not on a
// spot beside it. On a miss the point is left unchanged.
bool AntObject::snapToSegment(const LineSegment& segment, gfx::Point& point) {
    if (isNearPoint(point, segment.firstEnd(), kHitTolerance)) {
        point = segment.firstEnd();
    } else if (isNearPoint(point, segment.secondEnd(), kHitTolerance)) {
        point = segment.secondEnd();
    } else if (segment.hitTest(point, kHitTolerance) != 0) {
        int side = 0;
        // The foot of the perpendicular puts the point on the line. The side is an output the call
        // demands and is not used afterwards.
        point = segment.perpendicularFootWithSide(point, side);
    } else {
        return false;
    }
    return true;
}

bool AntObject::beginBoxDrag(ImageInfo* image, gfx::Point point, int handleCode, gfx::Rect& box,
                             bool turnCorner) {
    // The caller's box is rewritten at display scale, and the fixed corner below is taken from
    // this scaled box.
    box = scaleRect(box, getDisplayRate(image));
    // The qualified call runs the base step even if a derived class has its own beginDrag.
    if (!AntObject::beginDrag(image, point, handleCode))
        return false;
    if (const int kind = handleKind(handleCode); isCornerHandle(kind)) {
        // A corner drag is measured from the opposite corner, which stays put, and not from the
        // place where the mouse went down. With turnCorner that corner is first carried out of the
        // object's frame by the object's turn.
        const gfx::Point fixed = oppositeCorner(box, kind);
        setDragStart(turnCorner ? rotatePoint(fixed, false) : fixed);
    }
    return true;
}

// The order matters. The centre moves first, because the points are then turned about the new
// centre. The turn is worked out from the old m_degree, so setDegree may only follow after it.
bool AntObject::transformPoints(std::span<gfx::Point> points, double angle, double dx, double dy) {
    offsetPoints(points, moveCenter(toStoredVector(dx, dy)));
    turnPoints(points, getCenterInt(), turnFromDegree(angle, m_degree));
    setDegree(angle);
    clearResultText();
    return true;
}

bool AntObject::snapToMiddle(const gfx::Rect& box, gfx::Point& point) {
    const gfx::Point centre = middleOf(box);
    if (!isNearPoint(centre, point, kHitTolerance))
        return false;
    point = centre;
    return true;
}

// Both shapes are convex, so the whole box lies inside as soon as its four turned corners do. A
// corner exactly on the area's border counts as inside.
bool AntObject::isTurnedBoxInside(const gfx::Rect& box, const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (const gfx::Point& corner : rectCorners(box, false))
        if (!isInsidePolygon(rotatePoint(corner, false), polygon))
            return false;
    return true;
}

bool AntObject::isInsidePolygon(gfx::Point point, const std::vector<gfx::Point>& polygon) {
    if (polygon.size() < 3) {
        return false;
    }
    // The angle sum counted as whole turns: an edge crossing the point's row upwards with the
    // point on its left adds one, downwards with the point on its right takes one away. The
    // turns are exact (64-bit differences, 128-bit products), with no trigonometry per edge.
    const std::int64_t px = point.x, py = point.y;
    int winding = 0;
    // Starting from the last point makes the closing edge the first one checked, so the polygon
    // need not repeat its first point.
    gfx::Point a = polygon.back();
    for (const gfx::Point& b : polygon) {
        if (b.x == point.x && b.y == point.y) {
            return true; // on a corner
        }
        const std::int64_t ay = a.y, by = b.y;
        // Counting an end on the point's row as one fixed side makes a corner on that row belong
        // to just one of two edges that pass through it. Otherwise such a corner could be counted
        // twice.
        if ((ay <= py) != (by <= py)) {
            // The sign tells on which side of the edge the point lies. In the square (0,0),
            // (10,0), (10,10), (0,10) with the point (5,5), the edge at x 10 gives 50 while y
            // grows and adds one. The edge at x 0 also gives 50 but with y falling, so it adds
            // nothing, and the sum is 1: inside. Differences can need 33 bits, so the products
            // would not fit in 64.
            const __int128 side =
                __int128{b.x - std::int64_t{a.x}} * (py - ay) - __int128{by - ay} * (px - std::int64_t{a.x});
            if (side == 0) {
                return true; // on the edge
            }
            if ((side > 0) == (by > ay)) {
                winding += by > ay ? 1 : -1;
            }
        } else if (ay == py && by == py && std::min(a.x, b.x) <= point.x && point.x <= std::max(a.x, b.x)) {
            return true; // on a level edge
        }
        a = b;
    }
    // The sum of the angles is ±360 degrees for one turn; a region wound twice sums to 720.
    return winding == 1 || winding == -1;
}

// Dragging and moving.

bool AntObject::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // Without an image no drag starts and the state of the object is untouched.
    if (!image) {
        return false;
    }
    rebase(image);
    m_dragKind = handleCode;
    // The segment starts with no length. Its first end stays as the start of the drag while drag()
    // moves the second.
    m_dragSegment = LineSegment(point, point);
    if (handleKind(handleCode) == handle::kResultText && platform::desktop::keyState().ctrlHeld()) {
        // From now on the text keeps an absolute place: its present top-right corner.
        m_resultOffset = {m_resultRect.right, m_resultRect.top};
        m_resultLeave = true;
    }
    return true;
}

void AntObject::drag(ImageInfo*, gfx::Point point) {
    gfx::Point current = point;
    if (isAxisLockedKind(handleKind(m_dragKind)) && platform::desktop::keyState().shiftHeld()) {
        // The lock works along the object's own axes, so both points are turned into its frame,
        // the smaller of the two movements is dropped, and the result is turned back. With no
        // turn, a drag from (10,10) to (40,15) ends at (40,10). Equal movements keep x.
        const gfx::Point start = rotatePoint(m_dragSegment.firstEnd(), true);
        const gfx::Point moved = rotatePoint(point, true);
        const bool alongX =
            std::abs(std::int64_t{moved.x} - start.x) >= std::abs(std::int64_t{moved.y} - start.y);
        const gfx::Point held = alongX ? gfx::Point{moved.x, start.y} : gfx::Point{start.x, moved.y};
        current = rotatePoint(held, false);
    }
    // Only the second end is replaced, so the segment spans the whole drag so far and not just the
    // last step.
    m_dragSegment.x2 = current.x;
    m_dragSegment.y2 = current.y;
}

bool AntObject::endDrag(ImageInfo* image, gfx::Point point) {
    if (handleKind(m_dragKind) == handle::kResultText) {
        // The text's shift is taken in view pixels, from the start of the drag to the release
        // point.
        gfx::Point d = calcMoveDelta(m_dragSegment.firstEnd(), point, image, 1);
        if (image && image->isMirrored()) {
            // The delta already contains the mirror. In a mirrored image without rotation, a drag
            // from x 10 to x 30 gives -20, and the changed sign stores 20.
            d.x = -d.x;
        }
        m_resultOffset.x += d.x;
        m_resultOffset.y += d.y;
    }
    // The drag state is cleared last, since the text branch above still reads both the kind and
    // the segment's start.
    m_dragKind = 0;
    m_dragSegment = LineSegment();
    return true;
}

// Moves the exact centre and returns the shift in whole pixels between the rounded old and new
// centres. Fractions stay in m_center and are not lost: from 10.0, three moves of 0.4 return 0, 1
// and 0, as the centre goes through 10.4 and 10.8 to 11.2.
gfx::Point AntObject::moveCenter(const DoublePoint& delta) {
    const DoublePoint old = m_center;
    m_center.x += delta.x;
    m_center.y += delta.y;
    return {roundToInt(m_center.x - roundToInt(old.x)), roundToInt(m_center.y - roundToInt(old.y))};
}

bool AntObject::moveBy(ImageInfo* image, double dx, double dy) {
    const gfx::Point movement = moveCenter({dx, dy});
    // A move too small to show returns false, yet the centre keeps it, so repeated small moves add
    // up to a visible one.
    if (movement.x == 0 && movement.y == 0) {
        return false;
    }
    // The kinds move their own geometry in their body drag.
    if (!beginDrag(image, {0, 0}, handle::kBody)) {
        return false;
    }
    // The drag began at (0,0), so the movement itself serves as the end point.
    return endDrag(image, movement);
}

// View transforms.

bool AntObject::rotateToView(double& x, double& y, double& angle, ImageInfo* image, bool inverse) {
    if (!image) {
        return false;
    }
    const DoublePoint c = viewCentre(*image);
    ImageInfo::rotatePoint(x, y, c.x, c.y, inverse ? -image->getRotation() : image->getRotation());
    angle = normalizeDegree(angle + image->getRotation());
    return true;
}

// Expects coordinates already multiplied by the display rate. The mirror comes before the turn,
// and swapping them would give another place for most rotations. Without an image the point is
// only rounded.
gfx::Point AntObject::flipRotatePoint(double x, double y, ImageInfo* image) const {
    if (image) {
        if (image->isMirrored()) {
            x = mirrorWidth(*image) - x;
        }
        double angle = 0;
        rotateToView(x, y, angle, image, false);
    }
    return {roundToInt(x), roundToInt(y)};
}

gfx::Point AntObject::pointToView(gfx::Point point, ImageInfo* image, int& angle, gfx::Point& centre) const {
    if (!image) {
        // Without an image the point comes back unscaled, and angle and centre keep the values the
        // caller gave them.
        return point;
    }
    const double a = getDisplayRate(image);
    const gfx::Point p = flipRotatePoint(truncateToInt(point.x * a), truncateToInt(point.y * a), image);
    angle = 0;
    centre = p;
    return p;
}

void AntObject::pointsToView(std::vector<gfx::Point>& points, ImageInfo* image, int& angle,
                             gfx::Point& centre) const {
    const double a = getDisplayRate(image);
    for (gfx::Point& p : points) {
        p = flipRotatePoint(roundToInt(p.x * a), roundToInt(p.y * a), image);
    }
    // The points have been turned one by one, so no angle is left for the drawing to apply.
    angle = 0;
    centre = image ? antObjectInteractionRounded(viewCentre(*image)) : gfx::Point{0, 0};
}

gfx::Rect AntObject::rectToView(const gfx::Rect& box, ImageInfo* image, int& angle,
                                gfx::Point& centre) const {
    angle = 0;
    if (!image) {
        const double s = getScaleRate();
        centre = {0, 0};
        return {roundToInt(box.left / s), roundToInt(box.top / s), roundToInt(box.right / s),
                roundToInt(box.bottom / s)};
    }
    const double a = getDisplayRate(image);
    // Each corner is carried over by itself and the two are not sorted afterwards. In a mirrored
    // image 100 wide without rotation, sides at 10 and 30 become 90 and 70. drawRegionAxes relies
    // on this, as it passes line segments as boxes and needs their ends kept apart.
    const gfx::Point p = flipRotatePoint(box.left * a, box.top * a, image);
    const gfx::Point q = flipRotatePoint(box.right * a, box.bottom * a, image);
    centre = {roundToInt((double(p.x) + q.x) / 2), roundToInt((double(p.y) + q.y) / 2)};
    return {p.x, p.y, q.x, q.y};
}

void AntObject::drawRegionAxes(gfx::Dc* dc, ImageInfo* image, const RegionAxes& axes) const {
    if (!axes.isValid())
        return;
    int angle = 0;
    gfx::Point centre;
    for (const LineSegment* axis : {&axes.longAxis(), &axes.shortAxis()}) {
        const LineSegment view(rectToView(axis->asRect(), image, angle, centre));
        annot::internal::drawGuideLine(dc, image, view, m_color, getLineWidth(image), angle, centre);
    }
}

// Unlike rectToView, this keeps the box level and hands its turn back as an angle about centre.
// The box's size therefore survives a rotation that is not a multiple of 90.
gfx::Rect AntObject::rectToViewRotated(const gfx::Rect& box, ImageInfo* image, int& angle,
                                       gfx::Point& centre) const {
    if (!image) {
        int unused = 0;
        const gfx::Rect r = rectToView(box, nullptr, unused, centre);
        angle = 0;
        return r;
    }
    const double a = getDisplayRate(image);
    double l = box.left * a, t = box.top * a, r = box.right * a, b = box.bottom * a;
    const bool mirrored = image->isMirrored();
    if (mirrored) {
        const double w = mirrorWidth(*image) + 0.5;
        l = w - l;
        r = w - r;
    }
    // Mirroring exchanges the left and right sides, so they are put back in order before rounding.
    if (l > r) {
        std::swap(l, r);
    }
    if (t > b) {
        std::swap(t, b);
    }
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    double x = cx, y = cy;
    // A mirror reverses the sense of a turn, hence the changed sign. With a degree of 30 and an
    // image rotation of 90 the angle is 120, or 60 when mirrored.
    double turnAngle = mirrored ? -m_degree : m_degree;
    rotateToView(x, y, turnAngle, image, false);
    // Only the centre goes through the rotation, and the box follows by the same whole-pixel shift
    // on both sides. Turning the sides themselves would change its width and height.
    const int dx = roundToInt(x - cx), dy = roundToInt(y - cy);
    angle = roundToInt(turnAngle);
    centre = {roundToInt(x), roundToInt(y)};
    return {geometry::clampToInt(std::int64_t{roundToInt(l)} + dx),
            geometry::clampToInt(std::int64_t{roundToInt(t)} + dy),
            geometry::clampToInt(std::int64_t{roundToInt(r)} + dx),
            geometry::clampToInt(std::int64_t{roundToInt(b)} + dy)};
}

gfx::Rect AntObject::arcToView(const gfx::Rect& box, gfx::Point& first, gfx::Point& second, ImageInfo* image,
                               int& angle, gfx::Point& centre) const {
    const gfx::Rect r = rectToViewRotated(box, image, angle, centre);
    const double a = getDisplayRate(image);
    for (gfx::Point* p : {&first, &second}) {
        // The arc's ends go fully into the view and are then turned back by the box's angle about
        // its centre. They end up in the same level frame as the returned box, ready to be turned
        // together with it.
        const gfx::Point v = flipRotatePoint(p->x * a, p->y * a, image);
        *p = ::rotatePoint(v, centre, -angle);
    }
    return r;
}

std::vector<gfx::Point> AntObject::getViewCorners(ImageInfo* image, gfx::Point centre) const {
    std::vector<gfx::Point> corners = rectCorners(m_captionRect, false);
    if (!corners.empty()) {
        // The first corner is repeated at the end, so the outline closes when drawn as a run of
        // lines.
        corners.push_back(corners.front());
    }
    const int rotation = image ? image->getRotation() : 0;
    const bool mirrored = image && image->isMirrored();
    for (gfx::Point& p : corners) {
        // The way back out of the view runs in reverse order: the image's rotation is undone
        // first, then the mirror.
        p = antObjectInteractionRounded(
            turn({double(p.x), double(p.y)}, {double(centre.x), double(centre.y)}, -rotation));
        if (mirrored) {
            p.x = geometry::reflect(2 * std::int64_t{centre.x}, p.x);
        }
    }
    return corners;
}

// Both points are mirrored and turned before the subtraction, so the fixed offsets cancel and only
// the movement remains. The ends are scaled and rounded separately, so the deltas of successive
// steps add up exactly to the delta of the whole way.
gfx::Point AntObject::calcMoveDelta(gfx::Point a, gfx::Point b, ImageInfo* image, double factor) const {
    const gfx::Point va = flipRotatePoint(a, image);
    const gfx::Point vb = flipRotatePoint(b, image);
    return {roundToInt(vb.x * factor) - roundToInt(va.x * factor),
            roundToInt(vb.y * factor) - roundToInt(va.y * factor)};
}

gfx::Rect AntObject::calcResultRect(ImageInfo* image, const gfx::Rect& box, gfx::Point anchor, int flags,
                                    bool leaderWanted, LineSegment& leader) const {
    // The reference point of the box by the flags; the box's extent is kept relative to it.
    gfx::Point q{box.left, box.top};
    // Bit 1 takes the middle and bit 2 the right side, otherwise the left side is used. Bits 4 and
    // 8 do the same for the middle and the bottom. If both bits of a pair are set, the middle
    // wins.
    if (flags & 1) {
        // A middle between two pixels goes to the higher one: sides 10 and 15 give 13.
        q.x = static_cast<int>(std::ceil((double(box.left) + box.right) / 2));
    } else if (flags & 2) {
        q.x = box.right;
    }
    if (flags & 4) {
        q.y = static_cast<int>(std::ceil((double(box.top) + box.bottom) / 2));
    } else if (flags & 8) {
        q.y = box.bottom;
    }
    // The extent is never scaled, so the text keeps its size in pixels while its reference point
    // follows the zoom.
    const gfx::Rect extent{box.left - q.x, box.top - q.y, box.right - q.x, box.bottom - q.y};
    gfx::Point a = anchor;
    if (image) {
        const double rate = getDisplayRate(image);
        const gfx::Point shown =
            flipRotatePoint(truncateToInt(anchor.x * rate), truncateToInt(anchor.y * rate), image);
        // The distance from anchor to text is measured at the stored zoom and added to the place
        // where the anchor is shown. With the anchor mapped to (100,50), the text to (120,40) and
        // the anchor shown at (200,100), the text goes to (220,90). The text follows a mirrored or
        // turned anchor without being turned itself.
        const double zoom = storedZoom(*image);
        const gfx::Point mappedA = image->mapPointToZoom(zoom, anchor);
        const gfx::Point mappedQ = image->mapPointToZoom(zoom, q);
        // Places from a file may lie at the ends of the range: the sums are held there.
        q = {geometry::clampToInt(std::int64_t{mappedQ.x} + shown.x - mappedA.x),
             geometry::clampToInt(std::int64_t{mappedQ.y} + shown.y - mappedA.y)};
        a = shown;
    } else {
        const double s = getScaleRate();
        a = {roundToInt(anchor.x / s), roundToInt(anchor.y / s)};
        q = {roundToInt(q.x / s), roundToInt(q.y / s)};
    }
    const gfx::Rect r{geometry::clampToInt(std::int64_t{q.x} + extent.left),
                      geometry::clampToInt(std::int64_t{q.y} + extent.top),
                      geometry::clampToInt(std::int64_t{q.x} + extent.right),
                      geometry::clampToInt(std::int64_t{q.y} + extent.bottom)};
    // The leader is reset on each call, so it stays empty when none is wanted or when the box
    // already covers the anchor.
    leader = LineSegment();
    if (leaderWanted && !r.contains(a)) {
        leader = leaderTo(r, a);
    }
    return r;
}

// Runs a line from the target to the middle of the box and clips it, which leaves its first end
// where it enters the box. For the box 0, 0, 100, 40 and the target (200,20) the leader goes from
// (100,20) to (200,20). The target must lie outside the box.
LineSegment AntObject::leaderTo(const gfx::Rect& box, gfx::Point target) {
    LineSegment toCentre(target, {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    toCentre.clipToRect(box);
    return LineSegment(toCentre.firstEnd(), target);
}

// The object's frame.

gfx::Point AntObject::rotatePoint(gfx::Point point, bool inverse) const {
    // The inverse turn leads into the object's frame, where its sides are level, and the plain
    // turn leads out again. Each call rounds to whole pixels, so a trip there and back can be off
    // slightly.
    return antObjectInteractionRounded(
        rotateDoublePoint({double(point.x), double(point.y)}, m_center, inverse ? -m_degree : m_degree));
}

LineSegment AntObject::toObjectFrame(gfx::Point p, gfx::Point q) {
    // The centre must be set before the turns, because rotatePoint turns about m_center.
    m_center = {(double(p.x) + q.x) / 2, (double(p.y) + q.y) / 2};
    return LineSegment(rotatePoint(p, true), rotatePoint(q, true));
}

gfx::Rect AntObject::toObjectFrameRect(gfx::Point p, gfx::Point q) {
    return toObjectFrame(p, q).asRect().normalized();
}

LineSegment AntObject::setConstrainedSegment(gfx::Point p, gfx::Point q, bool constrain) {
    gfx::Point end = q;
    if (constrain) {
        const gfx::Point fp = rotatePoint(p, true);
        const gfx::Point fq = rotatePoint(q, true);
        const bool alongX = std::abs(std::int64_t{fq.x} - fp.x) >= std::abs(std::int64_t{fq.y} - fp.y);
        end = rotatePoint(alongX ? gfx::Point{fq.x, fp.y} : gfx::Point{fp.x, fq.y}, false);
    }
    // The centre is changed only now, since the turns into the frame and back above must share one
    // centre. It is the middle of the constrained segment, not of the raw mouse points.
    m_center = {(double(p.x) + end.x) / 2, (double(p.y) + end.y) / 2};
    return LineSegment(p, end);
}

// From the anchor (0,0) the point (30,-10) becomes (30,0), or (30,-30) when a square is wanted.
// The square takes the longer distance for both sides and keeps each direction, with a zero
// distance counted as positive.
gfx::Point AntObject::constrainPoint(gfx::Point anchor, gfx::Point point, bool square) {
    const std::int64_t dx = std::int64_t{point.x} - anchor.x, dy = std::int64_t{point.y} - anchor.y;
    if (!square) {
        return std::abs(dx) >= std::abs(dy) ? gfx::Point{point.x, anchor.y} : gfx::Point{anchor.x, point.y};
    }
    const std::int64_t side = std::max(std::abs(dx), std::abs(dy));
    return {geometry::clampToInt(anchor.x + (dx < 0 ? -side : side)),
            geometry::clampToInt(anchor.y + (dy < 0 ? -side : side))};
}

gfx::Point AntObject::constrainPointRotated(gfx::Point anchor, gfx::Point point, bool square) const {
    return rotatePoint(constrainPoint(rotatePoint(anchor, true), rotatePoint(point, true), square), false);
}

gfx::Rect AntObject::spanRect(gfx::Point start, gfx::Point mouse, bool square, ImageInfo* image) {
    if (!image) {
        return {0, 0, 0, 0};
    }
    gfx::Point move = calcMoveDelta(start, mouse, image, 1);
    if (square) {
        // The sides are made equal after the movement has gone into the view, so the square
        // follows the directions seen on screen.
        const int side = std::max(std::abs(move.x), std::abs(move.y));
        move = {move.x < 0 ? -side : side, move.y < 0 ? -side : side};
    }
    // Into the view, moved there, and back.
    double x = start.x, y = start.y, angle = 0;
    // The way is repeated in doubles, because flipRotatePoint would round the start and the error
    // would remain after the way back.
    const double w = mirrorWidth(*image);
    if (image->isMirrored()) {
        x = w - x;
    }
    rotateToView(x, y, angle, image, false);
    x += move.x;
    y += move.y;
    // The turn is undone before the mirror, the reverse of the way in. The angle is not used
    // afterwards.
    rotateToView(x, y, angle, image, true);
    if (image->isMirrored()) {
        x = w - x;
    }
    m_center = {(start.x + x) / 2, (start.y + y) / 2};
    // The halves keep their signs, so a drag to the left gives a box whose left exceeds its right:
    // from 10 to 4 the centre is 7, the half is -3, and the sides are 10 and 4.
    const double hx = (x - start.x) / 2, hy = (y - start.y) / 2;
    return {roundToInt(m_center.x - hx), roundToInt(m_center.y - hy), roundToInt(m_center.x + hx),
            roundToInt(m_center.y + hy)};
}

gfx::Point AntObject::scalePoint(gfx::Point point, double factor) {
    ::scalePoint(point, factor);
    return point;
}

// Each side is rounded by itself and not through the width, so boxes that share an edge still
// share it after scaling, while a width may differ by a pixel.
gfx::Rect AntObject::scaleRect(const gfx::Rect& box, double factor) {
    return {roundToInt(box.left * factor), roundToInt(box.top * factor), roundToInt(box.right * factor),
            roundToInt(box.bottom * factor)};
}

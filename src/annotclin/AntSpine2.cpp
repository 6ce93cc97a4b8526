/*
 * Turns a press and release into a captioned circle on an image, hangs an arrow off its right side
 * and works out the patient position of its centre. The shape is finished by endCreateStep, then
 * createArrow uses the final rectangle and caption. From then on the arrow follows the circle:
 * drag lays it out again from the rectangle, while the patient position waits for endDrag. The
 * m_chosen mark decides whether the outline is drawn, whether corners answer a hit test and how a
 * drag begins.
 */
#include "annotclin/AntSpine2.h"

#include <cmath>

#include "annot/AntArrow.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annotclin/SpineSection.h"
#include "core/geometry/GeometryMath.h"
#include "core/geometry/dPain.h"
#include "core/settings/IniFile.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;
using geometry::truncateToInt;

namespace {

constexpr const char* kAntSpine2PositionKey = "PTPOS";
constexpr const char* kArrowLengthKey = "ARROWLENGTH";
/// A release closer than this to the press, in stored units either way, is a click.
constexpr double kClickMovement = 5.0;
/// The gap between the circle's right edge and its arrow's start.
constexpr int kArrowGap = 5;
/// An arrow of length 0 is this many line widths long.
constexpr int kDefaultArrowWidths = 10;
/// The outline of the current circle: 1 pixel, dashed.
constexpr int kOutlineWidth = 1;
constexpr int kDashedPen = 1;

} // namespace

AntSpine2::AntSpine2(int arrowKind, int diameter)
    : AntCircle(false, true), m_arrowKind(arrowKind), m_diameter(diameter) {}

AntSpine2::~AntSpine2() = default;

std::unique_ptr<AntObject> AntSpine2::clone() const {
    // The arrow kind goes in through the constructor because copy leaves m_arrowKind alone.
    auto copied = std::make_unique<AntSpine2>(m_arrowKind, m_diameter);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntSpine2::copy(const AntSpine2& source, double factor, double dx, double dy) {
    AntCircle::copy(source, factor, dx, dy);
    m_chosen = source.m_chosen;
    m_position = source.m_position;
    m_diameter = source.m_diameter;
    // Dropped first, so a source without an arrow leaves none here. Otherwise a new arrow is
    // built, so that moving one circle's arrow does not move the other's.
    m_arrow.reset();
    if (source.m_arrow) {
        m_arrow = std::make_shared<AntArrow>(m_arrowKind, false, 0);
        m_arrow->copy(*source.m_arrow, 0, 0, 0);
    }
}

bool AntSpine2::transform(double, double, double) {
    return true;
}

// The arrow wears the circle's style.

bool AntSpine2::setColor(gfx::ColorRef color) {
    if (m_arrow)
        m_arrow->setColor(color);
    return AntCircle::setColor(color);
}

bool AntSpine2::setDrawType(int drawType) {
    if (m_arrow)
        m_arrow->setDrawType(drawType);
    return AntCircle::setDrawType(drawType);
}

bool AntSpine2::setLineWidth(int width, ImageInfo* image) {
    if (m_arrow)
        m_arrow->setLineWidth(width, image);
    return AntCircle::setLineWidth(width, image);
}

bool AntSpine2::setFontSize(int size, ImageInfo* image) {
    if (m_arrow)
        m_arrow->setFontSize(size, image);
    return AntCircle::setFontSize(size, image);
}

int AntSpine2::arrowLength() const {
    return m_arrow ? roundToInt(m_arrow->getSegment().getLength()) : 0;
}

// Persistence: the chain hands each circle a store of its own keys.

bool AntSpine2::loadIni(IniFile& ini, const std::string& section) {
    if (!AntCircle::loadIni(ini, section))
        return false;
    m_position = ini.getDPoint(section, kAntSpine2PositionKey, {0, 0, 0});
    // The length is laid along x from arrowStart: with the right edge at 100 and a length of 40,
    // the arrow runs from x 105 to 145.
    const int length = ini.getInt(section, kArrowLengthKey, 0);
    m_arrow = std::make_shared<AntArrow>(m_arrowKind, false, 0);
    // The segment is set after this read, so it replaces whatever ends the arrow took from the
    // section.
    m_arrow->loadIni(ini, section);
    const gfx::Point start = arrowStart();
    m_arrow->setSegment(start, {geometry::clampToInt(std::int64_t{start.x} + length), start.y}, m_rate,
                        m_jscale);
    return true;
}

// Creation.

int AntSpine2::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    AntCircle::endCreateStep(image, point, step);
    // Both axes must stay under the limit: a move of (4, 4) is a click, one of (5, 0) keeps the
    // dragged shape. Subtracting as doubles avoids integer overflow.
    if (std::fabs(double(point.x) - m_createStart.x) < kClickMovement &&
        std::fabs(double(point.y) - m_createStart.y) < kClickMovement) {
        // An image without spacing counts its pixels as millimetres.
        double spacing = image ? image->getPixelSpacingX(true) : 0;
        // Written as a negated test so that a NaN spacing falls back to 1 as well as zero and
        // negative ones.
        if (!(spacing > 0))
            spacing = 1;
        // Half the side of the square, in the scale of the release point. Diameter 20, spacing 0.5
        // and rate 1 give 20, so the square is 40 wide. The x spacing serves both directions,
        // which keeps it square.
        const int d = truncateToInt(m_diameter * 0.5 / spacing * m_rate);
        // The centre follows the square, which keeps the upright turn beginCreate gave it.
        setRect({geometry::clampToInt(std::int64_t{point.x} - d),
                 geometry::clampToInt(std::int64_t{point.y} - d),
                 geometry::clampToInt(std::int64_t{point.x} + d),
                 geometry::clampToInt(std::int64_t{point.y} + d)});
    }
    return 2;
}

// Call this once the rectangle and caption are final: the position and the arrow's place come from
// the rectangle, and the arrow gets the caption as it stands now.
int AntSpine2::createArrow(ImageInfo* image, int length) {
    updatePosition(image, getRect());
    m_arrow = std::make_shared<AntArrow>(m_arrowKind, false, 0);
    m_arrow->applyStyle(image, spinesection::partStyle(*this));
    m_arrow->setCaption(m_caption);
    placeArrow(image, length);
    return 2;
}

gfx::Point AntSpine2::arrowStart() const {
    const gfx::Rect r = rectInEffect();
    // Widened to 64 bits before the gap is added, so an edge near the integer limit is clamped
    // instead of overflowing. Right 100, top 10 and bottom 30 give (105, 20).
    return {geometry::clampToInt(std::int64_t{r.right} + kArrowGap),
            roundToInt((double(r.top) + r.bottom) * 0.5)};
}

void AntSpine2::placeArrow(ImageInfo* image, int length) {
    if (!m_arrow)
        return;
    const gfx::Point start = arrowStart();
    // Length 0 asks for the default: a line width of 2 gives an arrow 20 long.
    const int reach = length != 0 ? length : kDefaultArrowWidths * getLineWidth(image);
    m_arrow->setSegment(image, start, {geometry::clampToInt(std::int64_t{start.x} + reach), start.y});
}

// The rectangle must be in the scale of m_rate. Without an image, a position or an orientation,
// the earlier m_position stays as it was.
void AntSpine2::updatePosition(ImageInfo* image, const gfx::Rect& rect) {
    if (!image || !image->hasImagePosition() || !image->hasOrientation())
        return;
    const double sx = image->getPixelSpacingX(true);
    const double sy = image->getPixelSpacingY(true);
    dPain plane;
    plane.set(image->getImagePosition(true), image->getRowDirection(), image->getColumnDirection());
    // Dividing by the rate undoes the zoom and the spacing turns pixels into distance along the
    // row. Left 100, right 140, spacing 0.5 and rate 2 give 25 and 35, so the middle is 30.
    const double a = (rect.left * sx / m_rate + rect.right * sx / m_rate) * 0.5;
    const double b = (rect.top * sy / m_rate + rect.bottom * sy / m_rate) * 0.5;
    m_position = plane.pointAt(a, b);
}

// Dragging.

bool AntSpine2::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The chain starts a drag on all its circles at once, so the ones without the mark pass this
    // test and just have their rectangle rescaled to the current display.
    if (m_chosen)
        return isInComposite() ? false : AntCircle::beginDrag(image, point, handleCode);
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    onZoomChanged(image);
    return true;
}

void AntSpine2::drag(ImageInfo* image, gfx::Point point) {
    AntCircle::drag(image, point);
    // The length is measured before the arrow is laid again, so it survives the move. A length
    // that rounds to 0 becomes the default one.
    placeArrow(image, arrowLength());
}

bool AntSpine2::endDrag(ImageInfo* image, gfx::Point point) {
    AntCircle::endDrag(image, point);
    // The patient position is brought up to date here and not in drag, so during a drag
    // getPatientPosition still gives the place before it.
    updatePosition(image, m_rect);
    return true;
}

// Tests and drawing.

int AntSpine2::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The arrow is tested with the point as given; the circle's own tests below use the point
    // turned into the frame of the unrotated rectangle.
    if (m_arrow)
        if (const int code = m_arrow->hitTest(image, point, extra, step))
            return code;
    const gfx::Point p = rotatePoint(point, true);
    const gfx::Rect box = rectInEffect();
    if (box.isEmpty())
        return handle::kNone;
    if (m_chosen)
        if (const int corner = hitTestCorners(box, p))
            return corner;
    // This also answers for a circle without the mark, whose outline is not drawn, so a click
    // inside it can make it the current one.
    return ptInEllipse(p, box) ? handle::kBody : handle::kNone;
}

void AntSpine2::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                     int drawValue, bool handles, int resultMode, int step) {
    int angle = 0;
    gfx::Point centre;
    // Fills angle and centre, which drawEllipse needs to turn the outline.
    const gfx::Rect view = rectToViewRotated(rectInEffect(), image, angle, centre);
    if (m_chosen)
        drawEllipse(antiAlias, dc, view, handles, m_color, kOutlineWidth, plain, false,
                    contrastColor(m_color), kDashedPen, angle, centre);
    // Handles are switched off for the arrow whatever the caller asked for.
    if (m_arrow)
        m_arrow->draw(antiAlias, dc, image, formatter, drawValue, false, resultMode, step);
}

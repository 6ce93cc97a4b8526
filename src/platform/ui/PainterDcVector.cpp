// The vector operations of the painter-backed Dc: paths stroked and filled smoothed by
// QPainter, or without smoothing by GDI's rules, under the origin shift and the rotation.
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextLayout>
#include <QVarLengthArray>
#include <cmath>
#include <cstring>

#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"

namespace platform::ui {
namespace {

// Any cap other than Round and Square becomes flat, so such a stroke stops exactly at its end
// points.
Qt::PenCapStyle qcap(gfx::LineCap cap) {
    switch (cap) {
    case gfx::LineCap::Round:
        return Qt::RoundCap;
    case gfx::LineCap::Square:
        return Qt::SquareCap;
    default:
        return Qt::FlatCap;
    }
}

Qt::PenJoinStyle qjoin(gfx::LineJoin join) {
    switch (join) {
    case gfx::LineJoin::Round:
        return Qt::RoundJoin;
    case gfx::LineJoin::Bevel:
        return Qt::BevelJoin;
    default:
        return Qt::MiterJoin;
    }
}

/// Qt draws an arc from its start angle counter-clockwise for positive sweeps; the Dc's angles
/// run clockwise on screen, as GDI+'s do.
void addArc(QPainterPath& out, const gfx::Path::Element& e) {
    const QRectF box(e.left, e.top, e.right - e.left, e.bottom - e.top);
    // Both angles change sign: a start of 0 and a sweep of 90 become 0 and -90, which runs from
    // the right of the box down to its bottom. arcTo also draws a line from the current position
    // to the start of the arc.
    out.arcTo(box, -e.startAngle, -e.sweepAngle);
}

// The bytes are read as UTF-8, as QString::fromStdString does.
QString lineText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Builds the path in the caller's coordinates, without the shift and the rotation; strokePath and
// fillPath pass the result through transformed(). Text becomes outlines here, so it is stroked or
// filled like any other figure.
QPainterPath PainterDc::toQPath(const gfx::Path& path) const {
    QPainterPath out;
    // Whether a figure is under way that the next line or arc is to continue.
    bool open = false;
    for (const gfx::Path::Element& e : path.elements()) {
        switch (e.kind) {
        case gfx::Path::Element::Kind::Move:
            out.moveTo(e.points[0].x, e.points[0].y);
            open = true;
            break;
        case gfx::Path::Element::Kind::Line:
            // Without an open figure a line's point only starts one. After a Close the painter
            // path still stands at the closed figure's start, and lineTo would draw a line from
            // there.
            open ? out.lineTo(e.points[0].x, e.points[0].y) : out.moveTo(e.points[0].x, e.points[0].y);
            open = true;
            break;
        case gfx::Path::Element::Kind::Cubic:
            out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                        e.points[2].y);
            open = true;
            break;
        case gfx::Path::Element::Kind::Arc: {
            const QRectF box(e.left, e.top, e.right - e.left, e.bottom - e.top);
            // With no figure open the path is first put on the arc's own start, so the line arcTo
            // adds has no length. In an open figure that line joins the arc to what came before.
            if (!open) {
                out.arcMoveTo(box, -e.startAngle);
            }
            addArc(out, e);
            open = true;
            break;
        }
        case gfx::Path::Element::Kind::Ellipse:
            out.addEllipse(QRectF(e.left, e.top, e.right - e.left, e.bottom - e.top));
            open = false;
            break;
        case gfx::Path::Element::Kind::Close:
            out.closeSubpath();
            open = false;
            break;
        case gfx::Path::Element::Kind::Text: {
            // The font is converted anew here: fontFor changes its cached members, which a const
            // method cannot do.
            const QFont font = toQFont(e.font);
            const QFontMetricsF metrics(font);
            const QStringList lines = lineText(e.text).split(QLatin1Char('\n'));
            // The element's point is the top of the text while addText wants the baseline. With
            // the point at y = 10 and an ascent of 12 the first baseline is 22, and each further
            // line lies one line spacing lower.
            double y = e.points[0].y + metrics.ascent();
            for (const QString& line : lines) {
                out.addText(e.points[0].x, y, font, line);
                y += metrics.lineSpacing();
            }
            open = false;
            break;
        }
        }
    }
    return out;
}

// Each QTransform call acts before those already made, so a point is turned about the centre first
// and shifted last; the centre is therefore given in unshifted coordinates. With shift (5, 0),
// centre (10, 10) and 90 degrees, the point (20, 10) turns to (10, 20) and lands on (15, 20).
QTransform PainterDc::vectorTransform() const {
    QTransform t;
    t.translate(m_shift.x, m_shift.y);
    // Without a rotation the centre is left out altogether, so a zero shift yields an exact
    // identity, which the callers test for to spare the mapping.
    if (m_rotation != 0) {
        t.translate(m_rotationCentre.x, m_rotationCentre.y);
        t.rotate(m_rotation);
        t.translate(-m_rotationCentre.x, -m_rotationCentre.y);
    }
    return t;
}

// Returns the former setting, so that a caller can put it back afterwards.
bool PainterDc::setAntiAlias(bool on) {
    return std::exchange(m_antiAlias, on);
}

gfx::PointF PainterDc::setOriginShift(gfx::PointF shift) {
    return std::exchange(m_shift, shift);
}

void PainterDc::setRotation(double degrees, gfx::PointF centre) {
    // An infinite or NaN angle would spoil every coordinate mapped through vectorTransform, so it
    // counts as no rotation.
    m_rotation = std::isfinite(degrees) ? degrees : 0;
    m_rotationCentre = centre;
}

// Expects the painter to be in its plain source-over mode, and leaves it there for any operation
// but these two. After true the caller has to bring that mode back, by setting it or by restoring
// a saved painter.
bool PainterDc::applyRasterOp() {
    if (m_rop == gfx::R2_NOT) {
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        return true;
    }
    if (m_rop == gfx::R2_XORPEN) {
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        return true;
    }
    return false;
}

QPainterPath PainterDc::transformed(const QPainterPath& path) const {
    const QTransform t = vectorTransform();
    return t.isIdentity() ? path : t.map(path);
}

bool PainterDc::polylineOf(const gfx::Path& path, QVarLengthArray<QPointF, 64>& points, bool& closed) const {
    const std::vector<gfx::Path::Element>& elements = path.elements();
    closed = false;
    // A single element has no segment, and a first element other than Move gives no starting point
    // to read.
    if (elements.size() < 2 || elements.front().kind != gfx::Path::Element::Kind::Move) {
        return false;
    }
    const QTransform t = vectorTransform();
    // Aliased strokes are drawn on pixel centres, where GDI puts its lines.
    const double half = m_antiAlias ? 0 : 0.5;
    points.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const gfx::Path::Element& e = elements[i];
        // Close is accepted as the last element only; a figure after it would make this more than
        // one figure.
        if (e.kind == gfx::Path::Element::Kind::Close && i + 1 == elements.size()) {
            closed = true;
        } else if (e.kind == gfx::Path::Element::Kind::Line || i == 0) {
            // The half pixel is added after the mapping, so it stays half a pixel right and down
            // on the surface whatever the rotation.
            points.append(t.map(QPointF(e.points[0].x, e.points[0].y)) + QPointF(half, half));
        } else {
            // A second Move, a curve or a text ends the attempt. The points gathered so far stay
            // in the array, so it is of use only when the result is true.
            return false;
        }
    }
    // A Move followed directly by a Close leaves one point, which is no line.
    return points.size() >= 2;
}

// Takes one of three ways: aliased strokes up to one pixel wide are walked pixel by pixel, a
// single straight figure goes to the painter as points, and the rest is drawn as a painter path.
void PainterDc::strokePath(const gfx::Path& path, const gfx::Pen& pen) {
    if (path.empty()) {
        return;
    }
    // Cap and join play no part in this branch. Widths below one, zero included, are drawn one
    // pixel wide.
    if (!m_antiAlias && pen.width <= 1) {
        if (!thinFigures(path, pen)) {
            thinStroke(transformed(toQPath(path)), pen);
        }
        return;
    }
    QPen qpen(qcolor(pen.color), pen.width, Qt::SolidLine, qcap(pen.cap), qjoin(pen.join));
    // GDI draws a styled pen wider than one pixel solid; the smoothed surface dashes it.
    if (!pen.dashes.empty() && m_antiAlias) {
        // Qt measures the pattern in pen widths, so the dashes grow with the pen. Setting a
        // pattern also turns the solid style into a custom dash, and the dash cap then replaces
        // the line cap.
        qpen.setDashPattern(QList<qreal>(pen.dashes.begin(), pen.dashes.end()));
        qpen.setCapStyle(qcap(pen.dashCap));
    }
    // The painter's state is set for this call only where it differs (no save and restore:
    // the other operations set what they use).
    m_painter.setRenderHint(QPainter::Antialiasing, m_antiAlias);
    const bool rop = applyRasterOp();
    // drawPolygon and drawPath fill with the current brush, so without this a closed figure would
    // be filled as well as stroked.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.setPen(qpen);
    // A figure of straight lines (most annotations) goes to the painter as points: no path
    // object is built, converted and copied on the way, which costs more than the stroke.
    QVarLengthArray<QPointF, 64> points;
    bool closed = false;
    if (polylineOf(path, points, closed)) {
        if (closed) {
            m_painter.drawPolygon(points.data(), static_cast<int>(points.size()));
        } else {
            m_painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    } else {
        // Aliased strokes are drawn on pixel centres, where GDI puts its lines.
        const QPainterPath q = transformed(toQPath(path));
        m_painter.drawPath(m_antiAlias ? q : q.translated(0.5, 0.5));
    }
    // No saved state is restored here, so a raster operation left in place would also act on the
    // next drawing.
    if (rop) {
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// Dashes come in pen widths, a width below one counting as one, and are rounded to whole pixels.
// Each gets at least one pixel, since next() counts down and moves on exactly at zero: at width 1
// a dash of 0.4 rounds to 0 and is raised to 1.
PainterDc::ThinDashes::ThinDashes(const gfx::Pen& pen) {
    for (const double d : pen.dashes) {
        m_pattern.push_back(std::max(1, static_cast<int>(std::lround(d * std::max(pen.width, 1.0)))));
    }
    m_left = m_pattern.empty() ? 0 : m_pattern[0];
}

// The pattern repeats after the sum of its entries, so only the remainder is stepped. For entries
// 3 and 1 a skip of 10 pixels takes 10 % 4 = 2 steps, which keeps the cost small however long the
// skipped stretch is.
void PainterDc::ThinDashes::skip(std::int64_t pixels) {
    if (m_pattern.empty() || pixels <= 0) {
        return;
    }
    std::int64_t period = 0;
    for (const int d : m_pattern) {
        period += d;
    }
    for (std::int64_t n = pixels % period; n > 0; --n) {
        next();
    }
}

// Curves are flattened to segments, and one dash state serves all the figures, so the pattern runs
// on from one to the next. As a segment leaves out its last pixel, the point shared by two
// neighbours is not drawn twice, which would cancel it under an XOR operation.
void PainterDc::thinStroke(const QPainterPath& path, const gfx::Pen& pen) {
    const std::uint32_t pixel = gfx::toPixel(pen.color);
    ThinDashes dashes(pen);
    for (const QPolygonF& figure : path.toSubpathPolygons()) {
        for (int i = 1; i < figure.size(); ++i) {
            thinSegment(figure[i - 1], figure[i], pixel, dashes);
        }
    }
}

bool PainterDc::thinFigures(const gfx::Path& path, const gfx::Pen& pen) {
    using Kind = gfx::Path::Element::Kind;
    const std::vector<gfx::Path::Element>& elements = path.elements();
    // All elements are checked before any pixel is set, so that after false strokePath can draw
    // the whole path by the other way without painting a part of it twice.
    for (const gfx::Path::Element& e : elements) {
        if (e.kind != Kind::Move && e.kind != Kind::Line && e.kind != Kind::Close) {
            return false;
        }
    }
    // Straight figures are walked from their own points: no path is built and flattened.
    const QTransform t = vectorTransform();
    const bool moved = !t.isIdentity();
    const auto at = [&](const gfx::Path::Element& e) {
        const QPointF p(e.points[0].x, e.points[0].y);
        return moved ? t.map(p) : p;
    };
    const std::uint32_t pixel = gfx::toPixel(pen.color);
    ThinDashes dashes(pen);
    bool open = false;
    QPointF first, last;
    for (const gfx::Path::Element& e : elements) {
        if (e.kind == Kind::Close) {
            // Closing walks from the last point back to the first. A Close with no figure open
            // draws nothing.
            if (open) {
                thinSegment(last, first, pixel, dashes);
            }
            open = false;
        } else if (e.kind == Kind::Move || !open) {
            // A Line after a Close starts a new figure at its own point, the same rule toQPath
            // follows.
            first = last = at(e);
            open = true;
        } else {
            const QPointF p = at(e);
            thinSegment(last, p, pixel, dashes);
            last = p;
        }
    }
    return true;
}

namespace {

/// The pixel whose centre is nearest, halves up.
double pixelCoordinate(double v) {
    return std::floor(v + 0.5);
}

/// Cuts the segment a + t (b − a), 0 ≤ t ≤ 1, to the box (Liang and Barsky); false when
/// none of it lies inside.
bool clipParameters(QPointF a, QPointF b, const QRectF& box, double& t0, double& t1) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    t0 = 0;
    t1 = 1;
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and there is nothing to divide by.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
        } else if (p[i] < 0) {
            t0 = std::max(t0, q[i] / p[i]);
        } else {
            t1 = std::min(t1, q[i] / p[i]);
        }
    }
    return t0 <= t1;
}

} // namespace

void PainterDc::thinSegment(QPointF from, QPointF to, std::uint32_t pixel, ThinDashes& dashes) {
    const gfx::Rect box = clipBounds();
    const double ax = pixelCoordinate(from.x()), ay = pixelCoordinate(from.y());
    const double bx = pixelCoordinate(to.x()), by = pixelCoordinate(to.y());
    // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all four.
    // Such a segment is dropped and the dashes stay where they are.
    if (!std::isfinite(ax + ay + bx + by)) {
        return;
    }
    // The walk takes one step per pixel of the longer extent.
    const double steps = std::min(std::max(std::fabs(bx - ax), std::fabs(by - ay)), 1e18);
    // For a clip box of 100 by 50 this is 4 * 150 + 16 = 616 steps; up to there walking the whole
    // segment costs little and needs no cutting.
    const double reach = 4.0 * ((box.right - box.left) + (box.bottom - box.top)) + 16;
    if (!(steps <= reach) || !(std::max(std::fabs(ax), std::fabs(bx)) < kWalkLimit) ||
        !(std::max(std::fabs(ay), std::fabs(by)) < kWalkLimit)) {
        // Far longer than the surface or far beyond it (geometry from a file): only the part
        // near the surface is walked, the dashes stepped on over the rest.
        const QRectF near(box.left - 2, box.top - 2, box.right - box.left + 3, box.bottom - box.top + 3);
        double t0 = 0, t1 = 0;
        if (!clipParameters(from, to, near, t0, t1)) {
            // Even a segment that shows nowhere moves the dashes on, so that the following ones
            // carry the pattern they would have had.
            dashes.skip(static_cast<std::int64_t>(steps));
            return;
        }
        // With 10000 steps and t0 = 0.2 the dashes move on by 2000 before the walk; the walk steps
        // them for the part it covers, and the stretch beyond t1 is skipped after it.
        dashes.skip(static_cast<std::int64_t>(t0 * steps));
        const QPointF d = to - from;
        // The cut part may pass the clip box by its margin, so it is not reported as inside.
        walkThin(pixelOf(from + d * t0), pixelOf(from + d * t1), pixel, dashes, false);
        dashes.skip(static_cast<std::int64_t>((1 - t1) * steps));
        return;
    }
    const gfx::Point a{static_cast<int>(ax), static_cast<int>(ay)},
        b{static_cast<int>(bx), static_cast<int>(by)};
    // With both ends in the box every pixel between them is in it too, so two points settle the
    // whole walk. The right and bottom edges are exclusive.
    const bool inside = std::min(a.x, b.x) >= box.left && std::max(a.x, b.x) < box.right &&
                        std::min(a.y, b.y) >= box.top && std::max(a.y, b.y) < box.bottom;
    walkThin(a, b, pixel, dashes, inside);
}

// The point must already be near the surface, since the rounded values are cast to int unchecked.
gfx::Point PainterDc::pixelOf(QPointF p) {
    return {static_cast<int>(pixelCoordinate(p.x())), static_cast<int>(pixelCoordinate(p.y()))};
}

void PainterDc::walkThin(gfx::Point a, gfx::Point b, std::uint32_t pixel, ThinDashes& dashes, bool inside) {
    // Direct storing needs all three: no pixel outside the clip box, a 32-bit picture to write to,
    // which is absent over DIB rows, and an operation that ignores what lies underneath.
    if (inside && m_surface && m_rop == gfx::R2_COPYPEN) {
        // The whole segment shows and is copied: its pixels are stored directly.
        std::uint32_t* const base = m_surface->data();
        // Rows follow one another without padding, so pixel (x, y) is word y * width + x.
        const std::size_t width = static_cast<std::size_t>(m_surface->width());
        if (dashes.empty()) {
            walkLine(a, b, [&](int x, int y) { base[static_cast<std::size_t>(y) * width + x] = pixel; });
        } else {
            walkLine(a, b, [&](int x, int y) {
                if (dashes.next()) {
                    base[static_cast<std::size_t>(y) * width + x] = pixel;
                }
            });
        }
        return;
    }
    walkLine(a, b, [&](int x, int y) {
        // The dash is stepped before plot is called, so pixels that plot may not show still count
        // and the pattern does not depend on the clip box. A solid pen has no pattern for next()
        // to step through.
        if (dashes.empty() || dashes.next()) {
            plot(x, y, pixel);
        }
    });
}

void PainterDc::fillPath(const gfx::Path& path, const gfx::Brush& brush, gfx::FillRule rule) {
    if (path.empty() || brush.kind == gfx::Brush::Kind::Hollow) {
        return;
    }
    // Unlike an aliased stroke, a filled area gets no half-pixel offset.
    QPainterPath q = transformed(toQPath(path));
    q.setFillRule(rule == gfx::FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    QBrush qbrush;
    switch (brush.kind) {
    case gfx::Brush::Kind::Solid:
        qbrush = QBrush(qcolor(brush.color, brush.alpha));
        break;
    case gfx::Brush::Kind::DiagonalCross:
        qbrush = QBrush(qcolor(brush.color), Qt::DiagCrossPattern);
        break;
    case gfx::Brush::Kind::Gradient: {
        const gfx::Rect& b = brush.gradientBox;
        // Direction 1 runs from top to bottom, 2 from the top left corner to the bottom right, 3
        // from the top right to the bottom left, and any other value from left to right.
        QLinearGradient g = brush.direction == 1   ? QLinearGradient(b.left, b.top, b.left, b.bottom)
                            : brush.direction == 2 ? QLinearGradient(b.left, b.top, b.right, b.bottom)
                            : brush.direction == 3 ? QLinearGradient(b.right, b.top, b.left, b.bottom)
                                                   : QLinearGradient(b.left, b.top, b.right, b.top);
        g.setColorAt(0, qcolor(brush.color));
        g.setColorAt(1, qcolor(brush.toColor));
        // Where the path reaches past the gradient box the run of colours starts again.
        g.setSpread(QGradient::RepeatSpread);
        qbrush = QBrush(vectorTransform().isIdentity() ? g : g);
        // The path is already mapped, but the gradient box is still in the caller's coordinates,
        // so the brush has to take the same shift and rotation to stay in step with it.
        qbrush.setTransform(vectorTransform());
        break;
    }
    default:
        // An unknown kind returns before the painter's state is touched.
        return;
    }
    m_painter.setRenderHint(QPainter::Antialiasing, m_antiAlias);
    const bool rop = applyRasterOp();
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(qbrush);
    m_painter.drawPath(q);
    m_painter.setBrush(Qt::NoBrush);
    if (rop) {
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

const QFont& PainterDc::fontFor(const gfx::LOGFONT& font) {
    // Annotations draw many texts in one font: the conversion is made once per font.
    if (!m_vectorFontValid || std::memcmp(&font, &m_vectorLogFont, sizeof font) != 0) {
        m_vectorLogFont = font;
        m_vectorFont = toQFont(font);
        // The flag serves as the index: 0 holds the font without smoothing and 1 the smoothed one,
        // and drawTextAt picks by m_antiAlias.
        for (const bool smooth : {false, true}) {
            m_vectorFontDrawn[smooth] = m_vectorFont;
            m_vectorFontDrawn[smooth].setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
        }
        m_vectorMetrics = QFontMetricsF(m_vectorFont);
        m_vectorFontValid = true;
    }
    // The reference is to a member, whose content changes with the next call for another font.
    return m_vectorFont;
}

gfx::PointF PainterDc::measureTextF(const std::string& text, const gfx::LOGFONT& font) {
    if (text.empty()) {
        return {0, 0};
    }
    // The extent depends on the font and the text alone (the metrics are the screen's, not
    // the surface's).
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    // The font's bytes have a fixed length, so font and text cannot run into each other and two
    // different pairs never share a key.
    key += text;
    if (const auto found = m_measured.find(key); found != m_measured.end()) {
        return found->second;
    }
    // Called for its effect on m_vectorMetrics, which must belong to this font before the box is
    // measured. A hit in the cache returns earlier and leaves the present font alone.
    fontFor(font);
    const QRectF box = m_vectorMetrics.boundingRect(
        QRectF(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromStdString(text));
    // The whole cache goes at once, before the insertion, so it holds at most kMaxMeasured texts.
    if (m_measured.size() >= kMaxMeasured) {
        m_measured.clear();
    }
    const gfx::PointF extent{box.width(), box.height()};
    m_measured.emplace(std::move(key), extent);
    return extent;
}

// The point is the top left of the text, or its top right when aligned right; shift and rotation
// come from the painter's transform instead of mapped points.
void PainterDc::drawTextAt(gfx::PointF at, const std::string& text, const gfx::LOGFONT& font,
                           gfx::ColorRef color, bool alignRight) {
    if (text.empty()) {
        return;
    }
    fontFor(font);
    m_painter.save();
    m_painter.setRenderHint(QPainter::TextAntialiasing, m_antiAlias);
    m_painter.setRenderHint(QPainter::Antialiasing, m_antiAlias);
    m_painter.setTransform(vectorTransform());
    // The result can be ignored, as restore() brings back the composition mode along with the
    // transform, font and pen.
    applyRasterOp();
    m_painter.setFont(m_vectorFontDrawn[m_antiAlias]);
    m_painter.setPen(qcolor(color));
    const int flags = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip;
    // The box only anchors the text and is far larger than it. Aligned right at x = 300 it spans
    // -999700 to 300, so every line ends at 300.
    const QRectF box = alignRight ? QRectF(at.x - 1e6, at.y, 1e6, 1e6) : QRectF(at.x, at.y, 1e6, 1e6);
    m_painter.drawText(box, flags, QString::fromStdString(text));
    m_painter.restore();
}

void PainterDc::drawPicture(const gfx::Rect& dest, const gfx::Bitmap& source, bool smooth) {
    if (dest.isEmpty() || source.isNull()) {
        return;
    }
    m_painter.save();
    // The painter maps the destination box, so the picture is shifted and turned with the vector
    // drawing around it.
    m_painter.setTransform(vectorTransform());
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    m_painter.setRenderHint(QPainter::Antialiasing, m_antiAlias);
    m_painter.drawImage(QRectF(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                        wrapBitmap(source));
    m_painter.restore();
}

// The position is in surface pixels, without the shift and the rotation. On a 32-bit surface the
// same call made twice restores the picture: 0x10 ^ 0x30 = 0x20, and 0x20 ^ 0x30 = 0x10.
void PainterDc::xorBlit(int x, int y, const gfx::Bitmap& source) {
    for (int sy = 0; sy < source.height(); ++sy) {
        for (int sx = 0; sx < source.width(); ++sx) {
            const int tx = x + sx, ty = y + sy;
            if (!insideClip(tx, ty)) {
                continue;
            }
            // Over DIB rows there is no 32-bit picture, so the colour is read through the image,
            // which converts from its own format.
            const std::uint32_t under = m_surface ? m_surface->row(ty)[tx] : m_image.pixelColor(tx, ty).rgb();
            // The fourth byte stays opaque: only the colour bytes are combined.
            plotColor(tx, ty, 0xFF000000u | ((under ^ source.row(sy)[sx]) & 0xFFFFFFu));
        }
    }
}

gfx::Rect PainterDc::clipBounds() const {
    const gfx::Rect whole{0, 0, m_image.width(), m_image.height()};
    // An empty clip box means that no clip is set, not that nothing shows.
    if (m_clip.isEmpty()) {
        return whole;
    }
    // A clip box beside the surface gives a box whose right edge lies left of its left one: a clip
    // from 120 to 150 on a surface 100 wide yields left 120 and right 100.
    return {std::max(whole.left, m_clip.left), std::max(whole.top, m_clip.top),
            std::min(whole.right, m_clip.right), std::min(whole.bottom, m_clip.bottom)};
}

} // namespace platform::ui

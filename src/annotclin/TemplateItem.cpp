/*
 * Holds a line figure made of shapes, sub lines and an outer box, reads and writes it as ini keys,
 * and draws and hit-tests it around a centre. The stored points are offsets from that centre in
 * the template's own units. draw, hitShape and hitCorner build a Mapping through mappingFor and
 * send the points through mapPoint, so a hit is tested at the position where the figure is drawn.
 * A change to the mapping therefore affects both.
 */
#include "annotclin/TemplateItem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "annot/DrawPrimitives.h"
#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/gfx/Dc.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kDescriptionKey = "DESCRIPTION";
constexpr const char* kSpacingKey = "SPACING";
// The prefixes for shapes and sub lines take a number counted from 1.
constexpr const char* kShapeKey = "SHAPE:";
constexpr const char* kLineKey = "LINE:";
constexpr const char* kOuterKey = "OUTER";
constexpr const char* kStoredBreak = "<BR>";
constexpr const char* kStoredBreakLower = "<br>";
constexpr const char* kLineBreak = "\r\n";
constexpr double kPi = 3.141592653589793;
constexpr int kSubLineWidth = 1;
/// The pieces of one sub line: x1, y1, x2, y2.
constexpr std::size_t kLinePieces = 4;

/// One pass into a new text: replacing in place would move the tail at every hit.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The searched text must not be empty: the position would then never advance and the loop
    // would not end. A text without a hit is left untouched and costs no copy.
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (; at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

/// The leading decimal digits of a piece (a sign allowed), 0 without any; held to int.
int leadingInt(const std::string& piece) {
    errno = 0;
    // strtoll stops at its own limits for a number that is too long, and the clamp then brings the
    // value into int range.
    const long long value = std::strtoll(piece.c_str(), nullptr, 10);
    return geometry::clampToInt(value);
}

/// The points of a "SHAPE:%d" value: its numbers in pairs, a last unpaired one ignored.
std::vector<gfx::Point> pointsOf(const std::string& value) {
    std::vector<std::string> pieces;
    util::split(pieces, value, ",");
    std::vector<gfx::Point> points;
    // Testing i + 1 keeps the second access inside the list; "10,20,30" gives the single point
    // (10, 20).
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        points.push_back({leadingInt(pieces[i]), leadingInt(pieces[i + 1])});
    }
    return points;
}

std::string joinPoints(const std::vector<gfx::Point>& points) {
    std::string text;
    for (const gfx::Point p : points) {
        if (!text.empty()) {
            text += ',';
        }
        // The points (1, 2) and (3, 4) become "1,2,3,4", the form that pointsOf reads.
        text += std::to_string(p.x) + ',' + std::to_string(p.y);
    }
    return text;
}

void warn(const std::string& text) {
    // Without a logger the message is dropped.
    if (LogWriter* log = IniFile::logger()) {
        log->write(LOG_WARNING, text, "TemplateItem");
    }
}

} // namespace

// The values that stay the same for one draw or hit test, so the sine and cosine are computed once
// and not per point. The image is only borrowed and may be null.
struct TemplateItem::Mapping {
    ImageInfo* image;
    gfx::Point centre;
    double scale, cos, sin;

    gfx::Point operator()(gfx::Point p) const { return mapPoint(p, centre, image, scale, cos, sin); }
};

TemplateItem::TemplateItem() = default;
TemplateItem::~TemplateItem() = default;

bool TemplateItem::loadIni(IniFile& ini, const std::string& section) {
    m_description = ini.getString(section, kDescriptionKey, "");
    // Only the all-lower and all-upper spellings are converted; a mixed "<Br>" stays in the text.
    replaceAll(m_description, kStoredBreakLower, kLineBreak);
    replaceAll(m_description, kStoredBreak, kLineBreak);

    m_spacing = ini.getDouble(section, kSpacingKey, 1.0);
    // The finite check is needed as well, because NaN would pass the comparison with 0.
    if (!std::isfinite(m_spacing) || m_spacing <= 0) {
        // A spacing of 0 or less would make the figure infinitely large.
        warn("[" + section + "] SPACING " + ini.getString(section, kSpacingKey, "") + " read as 1");
        m_spacing = 1.0;
    }

    m_shapes.clear();
    m_subLines.clear();
    // The box starts inside out, so the first point sets all four sides. The points (5, 8) and
    // (-3, 2) give left -3, top 2, right 5, bottom 8.
    gfx::Rect box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                  std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    // The first missing or empty number ends the list: with SHAPE:1 and SHAPE:3 alone, only the
    // first is read.
    for (int n = 1;; ++n) {
        const std::string value = ini.getString(section, kShapeKey + std::to_string(n), "");
        if (value.empty()) {
            break;
        }
        // A value with fewer than two numbers holds no point: it is skipped, not an end.
        std::vector<gfx::Point> points = pointsOf(value);
        if (points.empty()) {
            continue;
        }
        for (const gfx::Point p : points) {
            box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                   std::max(box.bottom, p.y)};
        }
        m_shapes.push_back(std::move(points));
    }
    // A figure needs at least one shape. At this point the description, spacing and both lists are
    // already replaced, while m_outer still has its former value.
    if (m_shapes.empty()) {
        return false;
    }

    for (int n = 1;; ++n) {
        std::vector<std::string> pieces;
        util::split(pieces, ini.getString(section, kLineKey + std::to_string(n), ""), ",");
        // Sub lines are optional, and the first value without exactly four pieces ends them, even
        // if later numbers exist.
        if (pieces.size() != kLinePieces) {
            break;
        }
        m_subLines.emplace_back(leadingInt(pieces[0]), leadingInt(pieces[1]), leadingInt(pieces[2]),
                                leadingInt(pieces[3]));
    }
    // A stored OUTER takes precedence; the box around the points is only the fallback.
    m_outer = ini.getRect(section, kOuterKey, box);
    return true;
}

void TemplateItem::saveIni(IniFile& ini, const std::string& section) const {
    std::string description = m_description;
    // Dropping the carriage returns first makes "\r\n" and a plain "\n" both end up as one break:
    // "a\r\nb" is stored as "a<BR>b" and loads as "a\r\nb" again.
    description.erase(std::remove(description.begin(), description.end(), '\r'), description.end());
    replaceAll(description, "\n", kStoredBreak);
    ini.setValue(section, kDescriptionKey, description);
    ini.setDouble(section, kSpacingKey, m_spacing);
    for (std::size_t n = 0; n < m_shapes.size(); ++n) {
        // Numbering runs from 1 without gaps, since loadIni stops at the first missing number.
        // Shapes skipped while loading therefore close up on saving.
        ini.setValue(section, kShapeKey + std::to_string(n + 1), joinPoints(m_shapes[n]));
    }
    for (std::size_t n = 0; n < m_subLines.size(); ++n) {
        const LineSegment& s = m_subLines[n];
        ini.setRect(section, kLineKey + std::to_string(n + 1), {s.x1, s.y1, s.x2, s.y2});
    }
    ini.setRect(section, kOuterKey, m_outer);
}

std::unique_ptr<TemplateItem> TemplateItem::clone() const {
    auto copy = std::make_unique<TemplateItem>();
    copy->m_description = m_description;
    copy->m_shapes = m_shapes;
    copy->m_subLines = m_subLines;
    copy->m_outer = m_outer;
    copy->m_spacing = m_spacing;
    return copy;
}

// Flips the figure about the vertical axis through its centre by negating the x values. The points
// themselves change, so a later save writes the mirrored figure.
void TemplateItem::mirror() {
    for (auto& shape : m_shapes) {
        for (gfx::Point& p : shape) {
            // Negating in 64 bits avoids the overflow of the smallest int, which has no positive
            // counterpart; it is clamped to the largest int.
            p.x = geometry::clampToInt(-std::int64_t{p.x});
        }
    }
    for (LineSegment& s : m_subLines) {
        s.x1 = geometry::clampToInt(-std::int64_t{s.x1});
        s.x2 = geometry::clampToInt(-std::int64_t{s.x2});
    }
    // Negation swaps the sides, and left is saved before it is overwritten: left -3 and right 5
    // become left -5 and right 3.
    const int left = m_outer.left;
    m_outer.left = geometry::clampToInt(-std::int64_t{m_outer.right});
    m_outer.right = geometry::clampToInt(-std::int64_t{left});
}

gfx::Point TemplateItem::mapPoint(gfx::Point point, gfx::Point centre, ImageInfo* image, double scale,
                                  double cos, double sin) {
    // The offset is scaled first, then turned, then moved to the centre. Without an image no
    // scaling takes place, and (10, 0) at 90 degrees about (100, 50) lands on (100, 60).
    int u = point.x, v = point.y;
    if (image) {
        image->mapOffsetToZoom(scale, u, v);
    }
    // The sum is formed in 64 bits and clamped, so a far-off centre cannot overflow int.
    return {geometry::clampToInt(std::int64_t{roundToInt(u * cos - v * sin)} + centre.x),
            geometry::clampToInt(std::int64_t{roundToInt(u * sin + v * cos)} + centre.y)};
}

TemplateItem::Mapping TemplateItem::mappingFor(ImageInfo* image, gfx::Point centre, int angle) const {
    // The spacing is checked again here because it is the divisor of the scale.
    const double spacing = m_spacing > 0 && std::isfinite(m_spacing) ? m_spacing : 1.0;
    // An image spacing of 0.5 and a template spacing of 0.25 give a scale of 2; without an image,
    // 1 stands in for the image spacing.
    const double scale = (image ? image->getMaxPixelSpacing() : 1.0) / spacing;
    const double a = angle * kPi / 180;
    return {image, centre, scale, std::cos(a), std::sin(a)};
}

std::vector<gfx::Point> TemplateItem::outerCorners(const Mapping& map) const {
    const gfx::Rect& o = m_outer;
    // The corners are mapped one by one, so the box turns with the figure and need not stay
    // parallel to the axes.
    return {map({o.left, o.top}), map({o.right, o.top}), map({o.left, o.bottom}), map({o.right, o.bottom})};
}

void TemplateItem::draw(gfx::Dc* dc, gfx::Point centre, ImageInfo* image, int angle, bool subLines,
                        bool selected, gfx::ColorRef colour, int drawType, gfx::ColorRef secondColour,
                        int width, int viewAngle, gfx::Point viewCentre) const {
    const Mapping map = mappingFor(image, centre, angle);
    for (const auto& shape : m_shapes) {
        std::vector<gfx::Point> points;
        points.reserve(shape.size());
        for (const gfx::Point p : shape) {
            points.push_back(map(p));
        }
        // A shape counts as closed when its last point falls on its first, and the duplicate is
        // then removed because drawPolygon gets the closed flag. The comparison uses mapped
        // points, so an open shape whose ends round to the same position is also drawn closed. The
        // size test keeps a single point from matching itself.
        const bool closed = points.size() > 1 && points.back() == points.front();
        if (closed) {
            points.pop_back();
        }
        drawPolygon(true, dc, points, closed, false, colour, width, drawType, secondColour, gfx::PS_SOLID,
                    viewAngle, viewCentre);
    }
    if (subLines) {
        for (const LineSegment& s : m_subLines) {
            drawDottedLine(dc, LineSegment(map(s.firstEnd()), map(s.secondEnd())), colour, kSubLineWidth,
                           viewAngle, viewCentre);
        }
    }
    if (selected) {
        const gfx::Rect& o = m_outer;
        // The handles sit on the centre and on the four mapped corners of the outer box.
        drawHandles(dc,
                    {centre, map({o.left, o.top}), map({o.left, o.bottom}), map({o.right, o.top}),
                     map({o.right, o.bottom})},
                    viewAngle, viewCentre);
    }
}

bool TemplateItem::hitShape(gfx::Point point, ImageInfo* image, gfx::Point centre, int angle,
                            int tolerance) const {
    const Mapping map = mappingFor(image, centre, angle);
    for (const auto& shape : m_shapes) {
        // Only the stored segments are tested, and no closing one is added; a closed shape has it
        // because its first point is repeated at the end. A shape of one point has no segment and
        // cannot be hit. The sub lines are not tested.
        for (std::size_t i = 0; i + 1 < shape.size(); ++i) {
            if (LineSegment(map(shape[i]), map(shape[i + 1])).hitTest(point, tolerance) != 0) {
                return true;
            }
        }
    }
    return false;
}

bool TemplateItem::hitCorner(gfx::Point point, ImageInfo* image, gfx::Point centre, int angle,
                             int tolerance) const {
    for (const gfx::Point corner : outerCorners(mappingFor(image, centre, angle))) {
        // The limit is included: corner (10, 10) and point (13, 14) are 5 apart and match at
        // tolerance 5. The centre handle is not covered here.
        if (LineSegment(corner, point).getLength() <= tolerance) {
            return true;
        }
    }
    return false;
}

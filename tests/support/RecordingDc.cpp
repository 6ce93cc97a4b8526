/*
 * Turns drawing calls into entries of the public calls list, in the order they arrive, instead of
 * pixels. The setters only change the current state; drawing methods take a Call from record(),
 * which carries that state, add their own arguments and append it. Coordinates are stored as
 * passed in: shift and rotation are noted beside them, not applied. Text sizes come from cells(),
 * so measuring and drawing agree.
 */
#include "support/RecordingDc.h"

#include <algorithm>
#include <utility>

namespace gfx = platform::gfx;

namespace kytest {

std::vector<RecordingDc::Call> RecordingDc::callsOf(const std::string& op) const {
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [&](const Call& c) { return c.op == op; });
    return out;
}

// Takes the last point of an element, so the control points of a curve drop out. Text elements and
// elements without points add nothing, so indexes in the result need not match those of the path's
// elements.
std::vector<gfx::PointF> RecordingDc::pointsOf(const gfx::Path& path) {
    std::vector<gfx::PointF> out;
    for (const gfx::Path::Element& e : path.elements()) {
        if (!e.points.empty() && e.kind != gfx::Path::Element::Kind::Text) {
            out.push_back(e.points.back());
        }
    }
    return out;
}

gfx::Rect RecordingDc::boundsOf(const gfx::Path& path) {
    // The limits start inside out, so that the first point added replaces all four.
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    const auto add = [&](double x, double y) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
    };
    for (const gfx::Path::Element& e : path.elements()) {
        for (const gfx::PointF& p : e.points) {
            add(p.x, p.y);
        }
        // An arc or ellipse can reach beyond its listed points, so two opposite corners of its box
        // are added as well.
        if (e.kind == gfx::Path::Element::Kind::Arc || e.kind == gfx::Path::Element::Kind::Ellipse) {
            add(e.left, e.top);
            add(e.right, e.bottom);
        }
    }
    // Still inside out means that no point was added, as with an empty path.
    if (l > r) {
        return {};
    }
    return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

// Copies the state into the Call, so a later setter does not alter calls already recorded. Colours
// set by setBkColor and the two modes are not part of it; drawText adds the text colour itself.
RecordingDc::Call RecordingDc::record(const std::string& op) const {
    Call c;
    c.op = op;
    c.antiAlias = m_antiAlias;
    c.rotation = m_rotation;
    c.rotationCentre = m_rotationCentre;
    c.shift = m_shift;
    c.rop = m_rop;
    return c;
}

// Counts characters rather than bytes. "ab\nc" has two lines, the longest of two characters, which
// gives 16 × 32 with the default cell; an empty text gives 0 × 0, and a trailing newline counts as
// one more line.
gfx::Size RecordingDc::cells(const std::string& text) const {
    int lines = text.empty() ? 0 : 1, longest = 0, current = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++lines;
            current = 0;
        } else if ((ch & 0xC0) != 0x80) {
            longest = std::max(longest, ++current);
        }
    }
    return {longest * charWidth, lines * lineHeight};
}

gfx::ColorRef RecordingDc::setTextColor(gfx::ColorRef color) {
    // Like the other setters built on std::exchange, returns the previous value, which lets a
    // caller restore it afterwards.
    return std::exchange(m_textColor, color);
}
gfx::ColorRef RecordingDc::setBkColor(gfx::ColorRef color) {
    return std::exchange(m_bkColor, color);
}
int RecordingDc::setBkMode(int mode) {
    return std::exchange(m_bkMode, mode);
}
int RecordingDc::setStretchBltMode(int mode) {
    return std::exchange(m_stretchMode, mode);
}
int RecordingDc::setRop2(int rop) {
    return std::exchange(m_rop, rop);
}

void RecordingDc::fillRect(const gfx::Rect& box, gfx::ColorRef color) {
    Call c = record("fillRect");
    c.rect = box;
    c.color = color;
    calls.push_back(std::move(c));
}

void RecordingDc::setPixel(int x, int y, gfx::ColorRef color) {
    Call c = record("setPixel");
    // A pixel is kept as a box of 1 × 1, with right and bottom exclusive.
    c.rect = {x, y, x + 1, y + 1};
    c.color = color;
    calls.push_back(std::move(c));
}

void RecordingDc::frameRect(const gfx::Rect& box, gfx::ColorRef color) {
    Call c = record("frameRect");
    c.rect = box;
    c.color = color;
    calls.push_back(std::move(c));
}

// Only the box and the start colour are kept; a test cannot see the end colour or the direction.
void RecordingDc::gradientFill(const gfx::Rect& box, gfx::ColorRef from, gfx::ColorRef, int) {
    Call c = record("gradientFill");
    c.rect = box;
    c.color = from;
    calls.push_back(std::move(c));
}

void RecordingDc::polyline(const std::vector<gfx::Point>& points, gfx::ColorRef color, int width) {
    Call c = record("polyline");
    for (std::size_t i = 0; i < points.size(); ++i) {
        const gfx::PointF p{double(points[i].x), double(points[i].y)};
        // The first point opens the path and the others extend it, so a single point leaves just a
        // move and an empty list an empty path.
        i == 0 ? c.path.moveTo(p) : c.path.lineTo(p);
    }
    c.color = color;
    c.pen.width = width;
    calls.push_back(std::move(c));
}

int RecordingDc::drawText(const std::string& text, gfx::Rect& box, unsigned format) {
    const gfx::Size s = cells(text);
    // A measuring call resizes the caller's box from its left top corner and is not recorded, so
    // calls holds only text that was really drawn.
    if (format & gfx::DT_CALCRECT) {
        box.right = box.left + s.cx;
        box.bottom = box.top + s.cy;
        return s.cy;
    }
    Call c = record("drawText");
    c.text = text;
    // This is the box the caller passed, not the extent of the text inside it.
    c.rect = box;
    c.color = m_textColor;
    calls.push_back(std::move(c));
    return s.cy;
}

gfx::Size RecordingDc::textExtent(const std::string& text) {
    return cells(text);
}

bool RecordingDc::stretchBlt(const gfx::Rect& dest, const gfx::Bitmap&, const gfx::Rect&) {
    Call c = record("stretchBlt");
    c.rect = dest;
    calls.push_back(std::move(c));
    // An empty destination is reported as a failure, yet the call has already been recorded.
    return !dest.isEmpty();
}

void RecordingDc::drawIcon(const gfx::Bitmap&, const gfx::Rect& box, bool) {
    Call c = record("drawIcon");
    c.rect = box;
    calls.push_back(std::move(c));
}

bool RecordingDc::setAntiAlias(bool on) {
    return std::exchange(m_antiAlias, on);
}

gfx::PointF RecordingDc::setOriginShift(gfx::PointF shift) {
    return std::exchange(m_shift, shift);
}

void RecordingDc::setRotation(double degrees, gfx::PointF centre) {
    m_rotation = degrees;
    m_rotationCentre = centre;
}

void RecordingDc::strokePath(const gfx::Path& path, const gfx::Pen& pen) {
    Call c = record("strokePath");
    c.path = path;
    c.pen = pen;
    // The pen's colour is repeated in color, where calls without a pen keep theirs, so tests can
    // compare one field for all of them.
    c.color = pen.color;
    calls.push_back(std::move(c));
}

void RecordingDc::fillPath(const gfx::Path& path, const gfx::Brush& brush, gfx::FillRule) {
    Call c = record("fillPath");
    c.path = path;
    c.brush = brush;
    c.color = brush.color;
    calls.push_back(std::move(c));
}

// The font is ignored: the size depends only on the text and the cell size, as in textExtent.
gfx::PointF RecordingDc::measureTextF(const std::string& text, const gfx::LOGFONT&) {
    const gfx::Size s = cells(text);
    return {double(s.cx), double(s.cy)};
}

void RecordingDc::drawTextAt(gfx::PointF at, const std::string& text, const gfx::LOGFONT&,
                             gfx::ColorRef color, bool alignRight) {
    Call c = record("drawTextAt");
    c.at = at;
    c.text = text;
    c.color = color;
    c.alignRight = alignRight;
    calls.push_back(std::move(c));
}

void RecordingDc::drawPicture(const gfx::Rect& dest, const gfx::Bitmap&, bool smooth) {
    Call c = record("drawPicture");
    c.rect = dest;
    // The smooth flag is stored in alignRight; for a "drawPicture" call that field says nothing
    // about alignment.
    c.alignRight = smooth;
    calls.push_back(std::move(c));
}

void RecordingDc::xorBlit(int x, int y, const gfx::Bitmap& source) {
    Call c = record("xorBlit");
    c.rect = {x, y, x + source.width(), y + source.height()};
    calls.push_back(std::move(c));
}

// An empty clip box counts as no clipping. Otherwise the box is cut to the surface: {-10, 20, 500,
// 2000} on 1000 × 1000 gives {0, 20, 500, 1000}.
gfx::Rect RecordingDc::clipBounds() const {
    const gfx::Rect whole{0, 0, m_width, m_height};
    if (m_clip.isEmpty()) {
        return whole;
    }
    return {std::max(0, m_clip.left), std::max(0, m_clip.top), std::min(m_width, m_clip.right),
            std::min(m_height, m_clip.bottom)};
}

} // namespace kytest

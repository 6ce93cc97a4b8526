// Text anchored at a point or placed in a box, the measured box of a text, and the balloon.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/DrawPrimitives.h"
#include "annot/internal/DrawFrame.h"
#include "core/desktop/BmpDC.h"
#include "core/geometry/GeometryMath.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

constexpr double kDrawTextDegrees = 180.0 / 3.141592653589793;
constexpr ColorRef kDrawTextWhite = gfx::makeRgb(255, 255, 255);

gfx::LOGFONT fontOf(gfx::Dc& dc, const gfx::LOGFONT* font, bool smooth) {
    gfx::LOGFONT lf = font ? *font : dc.font();
    lf.lfQuality = smooth ? gfx::ANTIALIASED_QUALITY : gfx::NONANTIALIASED_QUALITY;
    return lf;
}

/// Width and height of the text: the smoothed renderer's real extent, truncated, or GDI's
/// text-box calculation.
gfx::Size textSize(gfx::Dc& dc, bool smooth, const gfx::LOGFONT& font, const std::string& text) {
    if (text.empty()) {
        return {0, 0};
    }
    if (smooth) {
        const gfx::PointF e = dc.measureTextF(text, font);
        return {static_cast<int>(e.x), static_cast<int>(e.y)};
    }
    const gfx::LOGFONT old = dc.font();
    dc.setFont(font);
    DcRect box{0, 0, 0, 0};
    dc.drawText(text, box, gfx::DT_CALCRECT | gfx::DT_NOPREFIX);
    dc.setFont(old);
    return {box.right - box.left, box.bottom - box.top};
}

/// The box of a text of the size at the anchor by the flags (centre wins over right, middle
/// over bottom).
DcRect anchoredBox(DcPoint at, gfx::Size size, int flags) {
    const int dy = (flags & kAnchorMiddle) ? size.cy / 2 : (flags & kAnchorBottom) ? size.cy : 0;
    const int dx = (flags & kAnchorCentre) ? size.cx / 2 : (flags & kAnchorRight) ? size.cx : 0;
    // An anchor near the end of the range (a place from a file) holds the box at that end.
    const std::int64_t left = std::int64_t{at.x} - dx, top = std::int64_t{at.y} - dy;
    return {geometry::clampToInt(left), geometry::clampToInt(top), geometry::clampToInt(left + size.cx),
            geometry::clampToInt(top + size.cy)};
}

/// The text once at the box's top-left corner (top-right with alignRight), in the draw type's
/// passes: smoothed, shadow is a copy moved by (1, 1) turned with the figure and outline a
/// stroked text outline; plain, shadow is a copy one pixel right and down.
void paintText(gfx::Dc& dc, bool smooth, gfx::PointF at, const gfx::LOGFONT& font, const std::string& text,
               bool alignRight, ColorRef color, int drawType, ColorRef secondColor, int angle,
               DcPoint centre) {
    ScopedAntiAlias aa(dc, smooth);
    ScopedRotation turn(dc, smooth ? angle : 0, toF(centre));
    const int oldMode = dc.setBkMode(gfx::TRANSPARENT);
    if (drawType == shadow) {
        const double a = (smooth ? angle : 0) / kDrawTextDegrees;
        WindowOriginShift shift(dc, std::cos(a) - std::sin(a), std::cos(a) + std::sin(a));
        dc.drawTextAt(at, text, font, secondColor, alignRight);
    }
    if (smooth && drawType == outline) {
        gfx::PointF topLeft = at;
        if (alignRight) {
            topLeft.x -= dc.measureTextF(text, font).x;
        }
        gfx::Path path;
        path.addText(topLeft, font, text);
        dc.strokePath(path,
                      smoothPen(secondColor, 2, gfx::PS_SOLID, gfx::LineCap::Round, gfx::LineJoin::Round));
        dc.fillPath(path, gfx::Brush::solid(color), gfx::FillRule::Winding);
    } else {
        dc.drawTextAt(at, text, font, color, alignRight);
    }
    dc.setBkMode(oldMode);
}

/// The shared 1×1 surface that measures text for callers without a device context.
gfx::Dc* measuringDc() {
    static gfx::Bitmap surface(1, 1);
    static std::unique_ptr<gfx::Dc> dc;
    if (!dc) {
        dc = gfx::createMemoryDc(surface);
    }
    return dc.get();
}

} // namespace

DcRect measureText(bool antiAlias, gfx::Dc* dc, DcPoint anchor, const gfx::LOGFONT* font,
                   const std::string& text, int anchorFlags, int, DcPoint) {
    if (!dc) {
        dc = measuringDc();
        if (!dc) {
            return {0, 0, 0, 0};
        }
    }
    const bool smooth = useAntiAlias(antiAlias);
    if (smooth && text.empty()) {
        return {0, 0, 0, 0};
    }
    return anchoredBox(anchor, textSize(*dc, smooth, fontOf(*dc, font, smooth), text), anchorFlags);
}

void drawText(bool antiAlias, gfx::Dc* dc, DcPoint anchor, const gfx::LOGFONT* font, const std::string& text,
              int anchorFlags, bool frame, ColorRef color, int drawType, ColorRef secondColor, int angle,
              DcPoint centre) {
    if (!dc) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const gfx::LOGFONT lf = fontOf(*dc, font, smooth);
    // Text placed by its top-left corner, or right-aligned at the anchor's height, is drawn
    // without measuring it first unless it is framed.
    const bool sized = frame || (anchorFlags & (kAnchorCentre | kAnchorMiddle | kAnchorBottom));
    DcRect box = anchoredBox(anchor, sized ? textSize(*dc, smooth, lf, text) : gfx::Size{0, 0}, anchorFlags);
    if (!text.empty()) {
        // Right-aligned text is drawn with its right edge at the anchor.
        const bool right = !(anchorFlags & kAnchorCentre) && (anchorFlags & kAnchorRight);
        const gfx::PointF at =
            right ? gfx::PointF{double(anchor.x), double(box.top)} : toF({box.left, box.top});
        paintText(*dc, smooth, at, lf, text, right, color, drawType, secondColor, angle, centre);
    }
    if (!smooth) {
        box = {geometry::clampToInt(std::int64_t{box.left} - 2),
               geometry::clampToInt(std::int64_t{box.top} - 2),
               geometry::clampToInt(std::int64_t{box.right} + 2),
               geometry::clampToInt(std::int64_t{box.bottom} + 2)};
    }
    if (frame) {
        drawDottedFrame(dc, box, color, angle, centre);
    }
}

namespace {

/// Inverted text: white on a black picture of the box's visible part, combined with the
/// surface by XOR so that the text inverts what lies under it.
void invertedTextInRect(bool antiAlias, gfx::Dc& dc, const DcRect& box, const gfx::LOGFONT* font,
                        const std::string& text, int anchorFlags) {
    const DcRect b = box.normalized();
    const DcRect clip = dc.clipBounds();
    const DcRect visible{std::max(b.left, clip.left), std::max(b.top, clip.top),
                         std::min(b.right, clip.right), std::min(b.bottom, clip.bottom)};
    if (visible.isEmpty()) {
        return;
    }
    BmpDC mask(&dc, visible.right - visible.left, visible.bottom - visible.top);
    gfx::Dc* maskDc = mask.getDC();
    if (!maskDc) {
        return;
    }
    maskDc->setFont(dc.font());
    const int dx = b.left - visible.left, dy = b.top - visible.top;
    drawTextInRect(antiAlias, maskDc, {dx, dy, dx + (b.right - b.left), dy + (b.bottom - b.top)}, font, text,
                   anchorFlags, false, kDrawTextWhite, plain, 0, 0, {});
    maskDc->flush();
    dc.xorBlit(visible.left, visible.top, mask.bitmap());
}

} // namespace

void drawTextInRect(bool antiAlias, gfx::Dc* dc, const DcRect& box, const gfx::LOGFONT* font,
                    const std::string& text, int anchorFlags, bool frame, ColorRef color, int drawType,
                    ColorRef secondColor, int angle, DcPoint centre) {
    if (!dc) {
        return;
    }
    if (drawType == inverted) {
        invertedTextInRect(antiAlias, *dc, box, font, text, anchorFlags);
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    if (!text.empty()) {
        const gfx::LOGFONT lf = fontOf(*dc, font, smooth);
        const gfx::Size size = textSize(*dc, smooth, lf, text);
        // In 64 bits: a box from a file may lie at the ends of the range.
        const std::int64_t y = (anchorFlags & kAnchorMiddle)
                                   ? std::int64_t{geometry::middle(box.top, box.bottom)} - size.cy / 2
                               : (anchorFlags & kAnchorBottom) ? std::int64_t{box.bottom} - size.cy
                                                               : box.top;
        const std::int64_t x = (anchorFlags & kAnchorCentre)
                                   ? std::int64_t{geometry::middle(box.left, box.right)} - size.cx / 2
                               : (anchorFlags & kAnchorRight) ? std::int64_t{box.right} - size.cx
                                                              : box.left;
        const DcPoint at{geometry::clampToInt(x), geometry::clampToInt(y)};
        paintText(*dc, smooth, toF(at), lf, text, false, color, drawType, secondColor, angle, centre);
    }
    if (frame) {
        drawDottedFrame(dc, box, color, angle, centre);
    }
}

namespace {

constexpr int kBalloonHead = 18;
constexpr int kBalloonHeadAngle = 30;
constexpr int kBalloonMargin = 8;
constexpr int kTailBase = 15;

/// A rectangle with rounded corners of the given radius.
gfx::Path roundRectPath(const DcRect& b, double radius) {
    gfx::Path path;
    const double l = b.left, t = b.top, r = b.right, bt = b.bottom, d = 2 * radius;
    path.moveTo({l + radius, t});
    path.arcTo(r - d, t, r, t + d, 270, 90);
    path.arcTo(r - d, bt - d, r, bt, 0, 90);
    path.arcTo(l, bt - d, l + d, bt, 90, 90);
    path.arcTo(l, t, l + d, t + d, 180, 90);
    path.closeFigure();
    return path;
}

} // namespace

void drawBalloonBox(bool antiAlias, gfx::Dc* dc, const DcRect& box, const LineSegment& tail, ColorRef color,
                    int width, int angle, DcPoint centre) {
    if (!dc) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const LineSegment base = tail.perpendicularOfLength(tail.secondEnd(), kTailBase);
    const gfx::Path triangle = polylinePath(
        {toF(tail.firstEnd()), toF(base.firstEnd()), toF(base.secondEnd()), toF(tail.firstEnd())}, true);
    ScopedAntiAlias aa(*dc, smooth);
    {
        ScopedRotation turn(*dc, smooth ? angle : 0, toF(centre));
        if (width == 2) {
            dc->strokePath(triangle,
                           smoothPen(color, width, gfx::PS_SOLID, gfx::LineCap::Round, gfx::LineJoin::Round));
        }
        dc->fillPath(triangle, gfx::Brush::solid(color), gfx::FillRule::Alternate);
    }
    if (smooth) {
        // A pen 16 pixels wider than the line rounds the corners with a radius of 8 and carries
        // the box 8 pixels out.
        const gfx::Path body = polylinePath({toF({box.left, box.top}), toF({box.right, box.top}),
                                             toF({box.right, box.bottom}), toF({box.left, box.bottom})},
                                            true);
        if (width != 2) {
            dc->fillPath(body, gfx::Brush::solid(color), gfx::FillRule::Alternate);
        }
        dc->strokePath(body, smoothPen(color, (width == 2 ? width : 0) + 2 * kBalloonMargin, gfx::PS_SOLID,
                                       gfx::LineCap::Round, gfx::LineJoin::Round));
        return;
    }
    const int grow = width == 2 ? width + kBalloonMargin : kBalloonMargin;
    const DcRect outer{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
    const gfx::Path body = roundRectPath(outer, 3);
    dc->fillPath(body, gfx::Brush::solid(color), gfx::FillRule::Alternate);
    dc->strokePath(body, plainPen(color, width, gfx::PS_SOLID));
}

void drawBalloon(bool antiAlias, gfx::Dc* dc, const LineSegment& tail, const gfx::LOGFONT* font,
                 const std::string& text, const DcRect& placement, bool handles, ColorRef color, int drawType,
                 ColorRef secondColor, bool leaderStyle, int angle, DcPoint centre) {
    if (!dc) {
        return;
    }
    if (text.empty()) {
        drawArrow(antiAlias, dc, tail, kHeadNotched, kBalloonHead, kBalloonHeadAngle, false, false, color, 1,
                  drawType, secondColor, angle, centre);
        return;
    }
    const gfx::LOGFONT lf = fontOf(*dc, font, false);
    const gfx::Size size = textSize(*dc, false, lf, text);
    const DcRect textBox{placement.left, placement.top, placement.left + size.cx, placement.top + size.cy};
    if (leaderStyle) {
        const DcRect framed{textBox.left - 3, textBox.top - 3, textBox.right + 3, textBox.bottom + 3};
        LineSegment clipped = tail;
        clipped.clipToRect(framed);
        drawArrow(antiAlias, dc, LineSegment(tail.firstEnd(), clipped.secondEnd()), kHeadNotched,
                  kBalloonHead, kBalloonHeadAngle, false, false, color, 1, drawType, secondColor, angle,
                  centre);
        drawTextInRect(antiAlias, dc, framed, font, text, kAnchorCentre | kAnchorMiddle, handles, color,
                       drawType, secondColor, 0, {});
    } else {
        const LineSegment longer = tail.resizeFromStart(tail.getLength() + 10);
        if (drawType == shadow) {
            WindowOriginShift shift(*dc, 1, 1);
            drawBalloonBox(antiAlias, dc, textBox, longer, secondColor, 1, angle, centre);
        } else if (drawType == outline) {
            drawBalloonBox(antiAlias, dc, textBox, longer, secondColor, 2, angle, centre);
        }
        drawBalloonBox(antiAlias, dc, textBox, longer, color, 1, angle, centre);
        ScopedAntiAlias aa(*dc, false);
        const int oldMode = dc->setBkMode(gfx::TRANSPARENT);
        dc->drawTextAt(toF({textBox.left, textBox.top}), text, lf, secondColor, false);
        dc->setBkMode(oldMode);
    }
    if (handles) {
        drawPointHandle(dc, tail.firstEnd(), angle, centre);
    }
}

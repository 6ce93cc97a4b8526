#include "annot/DrawPrimitives.h"

#include <algorithm>
#include <vector>

namespace gfx = platform::gfx;

namespace {

constexpr int kHandleHalf = 6;

gfx::Rect offset(const gfx::Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Frames the rectangle whose corners are (left, top) and (right, bottom) with a pen of the
// width centred on that outline, as a geometric pen strokes a rectangle path: a 1-pixel pen
// covers the columns left and right and the rows top and bottom.
void frame(gfx::Dc& dc, const gfx::Rect& b, gfx::ColorRef color, int width) {
    const int w = std::max(width, 1);
    const int lo = (w - 1) / 2, hi = w / 2 + 1;
    dc.fillRect({b.left - lo, b.top - lo, b.right + hi, b.top + hi}, color);
    dc.fillRect({b.left - lo, b.bottom - lo, b.right + hi, b.bottom + hi}, color);
    dc.fillRect({b.left - lo, b.top - lo, b.left + hi, b.bottom + hi}, color);
    dc.fillRect({b.right - lo, b.top - lo, b.right + hi, b.bottom + hi}, color);
}

// The text's drawn form: the box it covers when placed by the anchor flags.
gfx::Rect place(gfx::Dc& dc, const gfx::Rect& box, const std::string& text, int anchor) {
    gfx::Rect measured{0, 0, 0, 0};
    dc.drawText(text, measured, gfx::DT_CALCRECT | gfx::DT_NOPREFIX);
    const int w = measured.right, h = measured.bottom;
    const int x = (anchor & kAnchorCentre)  ? (box.left + box.right) / 2 - w / 2
                  : (anchor & kAnchorRight) ? box.right - w
                                            : box.left;
    const int y = (anchor & kAnchorMiddle)   ? (box.top + box.bottom) / 2 - h / 2
                  : (anchor & kAnchorBottom) ? box.bottom - h
                                             : box.top;
    return {x, y, x + w, y + h};
}

void textOnce(gfx::Dc& dc, gfx::Rect at, const std::string& text, gfx::ColorRef color, int anchor) {
    dc.setTextColor(color);
    const unsigned align = (anchor & kAnchorCentre)  ? gfx::DT_CENTER
                           : (anchor & kAnchorRight) ? gfx::DT_RIGHT
                                                     : 0;
    dc.drawText(text, at, align | gfx::DT_NOPREFIX | gfx::DT_NOCLIP);
}

// Inverted text: drawn white on black into a picture of the box's size, then combined with
// what lies under the box by XOR, so the text inverts the background.
void invertedText(bool antiAlias, gfx::Dc& dc, const gfx::Rect& box, const gfx::LOGFONT* font,
                  const std::string& text, int anchor) {
    gfx::Bitmap mask(box.right - box.left, box.bottom - box.top, 0);
    auto maskDc = gfx::createMemoryDc(mask);
    if (!maskDc) {
        return;
    }
    maskDc->setFont(dc.font());
    drawTextInRect(antiAlias, maskDc.get(), {0, 0, mask.width(), mask.height()}, font, text, anchor, false,
                   gfx::makeRgb(255, 255, 255), plain, 0, 0, {});
    maskDc->flush();
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const gfx::ColorRef m = mask.pixel(x, y);
            if (m != 0) {
                const gfx::ColorRef under = dc.getPixel(box.left + x, box.top + y);
                if (under != gfx::kInvalidColor) {
                    dc.setPixel(box.left + x, box.top + y, (under ^ m) & 0xFFFFFF);
                }
            }
        }
    }
}

} // namespace

gfx::ColorRef contrastColor(gfx::ColorRef color) {
    const unsigned sum = gfx::redOf(color) + gfx::greenOf(color) + gfx::blueOf(color);
    return sum < 255 ? gfx::makeRgb(255, 255, 255) : 0;
}

void drawRect(bool antiAlias, gfx::Dc* dc, const gfx::Rect& box, bool handles, gfx::ColorRef color, int width,
              int drawType, bool fill, gfx::ColorRef secondColor, int angle, gfx::Point centre) {
    if (!dc || (box.left == box.right && box.top == box.bottom)) {
        return;
    }
    const gfx::Rect b = box.normalized();
    if (drawType == shadow) {
        frame(*dc, offset(b, 1, 1), secondColor, width);
    } else if (drawType == outline) {
        frame(*dc, b, secondColor, width + 2);
    }
    const int oldRop = dc->setRop2(drawType == inverted ? gfx::R2_NOT : gfx::R2_COPYPEN);
    if (fill) {
        dc->fillRect(b, secondColor);
    }
    if (drawType == inverted && width <= 1) {
        dc->polyline(
            {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}},
            color, 1);
    } else {
        frame(*dc, b, color, width);
    }
    dc->setRop2(oldRop);
    if (handles) {
        for (const gfx::Point p : {gfx::Point{b.left, b.top}, gfx::Point{b.left, b.bottom},
                                   gfx::Point{b.right, b.top}, gfx::Point{b.right, b.bottom}}) {
            drawPointHandle(dc, p);
        }
    }
}

void fillGradientRect(gfx::Dc* dc, const gfx::Rect& box, gfx::ColorRef first, gfx::ColorRef second,
                      int direction, int angle, gfx::Point centre) {
    if (dc) {
        dc->gradientFill(box.normalized(), first, second, direction);
    }
}

void drawTextInRect(bool antiAlias, gfx::Dc* dc, const gfx::Rect& box, const gfx::LOGFONT* font,
                    const std::string& text, int anchor, bool frameFlag, gfx::ColorRef color, int drawType,
                    gfx::ColorRef secondColor, int angle, gfx::Point centre) {
    if (!dc) {
        return;
    }
    const gfx::LOGFONT oldFont = dc->font();
    gfx::LOGFONT lf = font ? *font : oldFont;
    lf.lfQuality = antiAlias ? gfx::ANTIALIASED_QUALITY : gfx::NONANTIALIASED_QUALITY;
    dc->setFont(lf);
    const gfx::ColorRef oldColor = dc->setTextColor(color);
    const int oldMode = dc->setBkMode(gfx::TRANSPARENT);
    if (drawType == inverted) {
        invertedText(antiAlias, *dc, box, &lf, text, anchor);
    } else if (!text.empty()) {
        const gfx::Rect at = place(*dc, box, text, anchor);
        if (drawType == shadow) {
            textOnce(*dc, offset(at, 1, 1), text, secondColor, anchor);
        } else if (drawType == outline) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx != 0 || dy != 0) {
                        textOnce(*dc, offset(at, dx, dy), text, secondColor, anchor);
                    }
                }
            }
        }
        textOnce(*dc, at, text, color, anchor);
    }
    dc->setTextColor(oldColor);
    dc->setBkMode(oldMode);
    dc->setFont(oldFont);
    if (frameFlag) {
        drawDottedFrame(dc, box, color);
    }
}

void drawDottedFrame(gfx::Dc* dc, const gfx::Rect& box, gfx::ColorRef color) {
    if (!dc) {
        return;
    }
    const gfx::Rect b = box.normalized();
    for (int x = b.left; x <= b.right; ++x) {
        if ((x - b.left) % 2 == 0) {
            dc->setPixel(x, b.top, color);
            dc->setPixel(x, b.bottom, color);
        }
    }
    for (int y = b.top; y <= b.bottom; ++y) {
        if ((y - b.top) % 2 == 0) {
            dc->setPixel(b.left, y, color);
            dc->setPixel(b.right, y, color);
        }
    }
}

void drawPointHandle(gfx::Dc* dc, gfx::Point p) {
    if (!dc) {
        return;
    }
    const gfx::Rect square{p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf + 1,
                           p.y + kHandleHalf + 1};
    dc->fillRect(square, gfx::makeRgb(255, 255, 255));
    dc->frameRect(square, 0);
}

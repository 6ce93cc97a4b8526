/*
 * Paints a progress bar through an off-screen surface: render draws the layers into m_surface and
 * paintEvent copies that image to the widget. The layers go from background over second bar, bar
 * and caption to the border, each covering what lies below. Most setters just store a value, which
 * shows after the next render, so set the look first and then call setOwnerDraw or setPos with
 * redraw.
 */
#include "controls/CProgressBarEx.h"

#include <QPainter>
#include <cstdio>

#include "annot/DrawPrimitives.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"

namespace gfx = platform::gfx;

CProgressBarEx::CProgressBarEx(QWidget* parent)
    : QWidget(parent), m_barFrom(gfx::sysColor(gfx::COLOR_HIGHLIGHT)), m_barTo(m_barFrom),
      m_secondBar(m_barFrom), m_background(gfx::sysColor(gfx::COLOR_BTNFACE)),
      m_frameColor(gfx::sysColor(gfx::COLOR_WINDOWFRAME)),
      m_captionColor(gfx::sysColor(gfx::COLOR_WINDOWTEXT)) {
    // Qt no longer clears the widget before a paint, so the copied surface has to cover its whole
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CProgressBarEx::setOwnerDraw() {
    render();
    update();
    return true;
}

// Without redraw the position is stored and the old picture stays. With it, repaint draws at once,
// so the bar advances even while a long task keeps the event loop waiting.
void CProgressBarEx::setPos(int position, bool redraw) {
    m_position = position;
    if (redraw) {
        render();
        repaint();
    }
}

void CProgressBarEx::setBarColors(gfx::ColorRef from, gfx::ColorRef to) {
    m_barFrom = from;
    m_barTo = to;
}

// The bitmap is not copied or owned and must outlive its use here. The cache goes because it holds
// frames of the previous bitmap.
void CProgressBarEx::setBitmap(const CBitmapEx* bitmap, bool cacheStretchedFrames) {
    m_bitmap = bitmap;
    m_cacheFrames = cacheStretchedFrames;
    m_cache = {};
}

// Positions and maxima are ints; their product with a width is not, so the arithmetic runs in
// 64 bits.
int CProgressBarEx::barEnd(int width) const {
    if (m_maximum <= 0) {
        return 0;
    }
    // Position 30 of 200 at width 150 gives 4500 / 200 = 22, rounded down. The result is not
    // clamped: a position above the maximum ends beyond the width.
    return static_cast<int>(static_cast<long long>(m_position) * width / m_maximum);
}

std::string CProgressBarEx::caption() const {
    std::string text = windowTitle().toStdString();
    if (m_textMode < 1 || m_textMode > 3 || m_maximum <= 0) {
        return text;
    }
    // Rounds toward zero: with the title "Copy", position 1 of 3 in mode 3 gives "Copy 1/3(33 %)".
    const long long percent = static_cast<long long>(m_position) * 100 / m_maximum;
    char number[64];
    if (m_textMode == 1) {
        std::snprintf(number, sizeof number, "%d/%d", m_position, m_maximum);
    } else if (m_textMode == 2) {
        std::snprintf(number, sizeof number, "%lld %%", percent);
    } else {
        std::snprintf(number, sizeof number, "%d/%d(%lld %%)", m_position, m_maximum, percent);
    }
    return text.empty() ? number : text + " " + number;
}

void CProgressBarEx::render() {
    if (!m_surface.getDC()) {
        m_surface.create(width(), height());
    }
    if (gfx::Dc* dc = m_surface.getDC()) {
        render(*dc);
    }
}

// Draws the given part of a frame that is stretched to the whole surface, so a growing bar
// uncovers the picture instead of squeezing it. The cache stacks the stretched frames downwards:
// at a surface height of 20, frame 2 is read from rows 40 to 60. Callers must have m_bitmap set
// and pass a frame it holds.
void CProgressBarEx::drawFrame(gfx::Dc& dc, int frame, const gfx::Rect& part) {
    const gfx::Size size = dc.size();
    if (m_cacheFrames && m_cache.isNull()) {
        m_cache = gfx::Bitmap(size.cx, size.cy * m_bitmap->frameCount());
        if (auto cacheDc = gfx::createMemoryDc(m_cache)) {
            m_bitmap->drawStretch(cacheDc.get(), 0, 0, size.cx, size.cy * m_bitmap->frameCount(), -1);
        }
    }
    if (m_cacheFrames && !m_cache.isNull()) {
        dc.bitBlt(part.left, part.top, m_cache,
                  {part.left, frame * size.cy + part.top, part.right, frame * size.cy + part.bottom});
        return;
    }
    dc.setClipRect(part);
    m_bitmap->drawStretch(&dc, 0, 0, size.cx, size.cy, frame);
    dc.setClipRect({});
}

void CProgressBarEx::render(gfx::Dc& dc) {
    const gfx::Size size = dc.size();
    const int w = size.cx, h = size.cy;
    const gfx::Rect whole{0, 0, w, h};
    if (m_bitmap && m_bitmap->frameCount() >= 2) {
        drawFrame(dc, 1, whole);
    } else {
        dc.fillRect(whole, m_background);
    }
    if (m_maximum > 0) {
        // Drawn before the main bar, which then covers its left part; what stays visible is the
        // stretch from the position to the second position.
        if (m_position < m_secondPosition) {
            const int secondEnd = static_cast<int>(static_cast<long long>(m_secondPosition) * w / m_maximum);
            if (m_bitmap && m_bitmap->frameCount() > 2) {
                drawFrame(dc, 2, {0, 0, secondEnd, h});
            } else {
                dc.fillRect({0, 0, secondEnd, h}, m_secondBar);
            }
        }
        const int end = barEnd(w);
        const gfx::Rect bar{0, 0, end, h};
        if (m_bitmap) {
            drawFrame(dc, 0, bar);
        } else if (m_barFrom == m_barTo) {
            dc.fillRect(bar, m_barFrom);
        } else {
            fillGradientRect(&dc, bar, m_barFrom, m_barTo, 0, 0, {});
        }
        const std::string text = caption();
        if (!text.empty()) {
            const gfx::LOGFONT font =
                m_captionFont
                    ? *m_captionFont
                    : platform::ui::toLogFont(parentWidget() ? parentWidget()->font() : QWidget::font());
            const int centred = kAnchorCentre | kAnchorMiddle;
            if (m_captionOverWholeBar) {
                drawTextInRect(true, &dc, whole, &font, text, centred, false, m_captionColor, shadow,
                               contrastColor(m_captionColor), 0, {});
            } else if (m_position < m_maximum / 2) {
                drawTextInRect(true, &dc, {end, 0, w, h}, &font, text, centred, false, m_captionColor, shadow,
                               contrastColor(m_captionColor), 0, {});
            } else {
                drawTextInRect(true, &dc, bar, &font, text, centred, false, contrastColor(m_captionColor),
                               shadow, m_captionColor, 0, {});
            }
        }
    }
    if (m_borderStyle == 1) {
        drawRect(false, &dc, {0, 0, w - 1, h - 1}, false, m_frameColor, 1, plain, false, 0, 0, {});
    } else if (m_borderStyle == 2) {
        dc.drawEdge(whole, gfx::BDR_SUNKENINNER, gfx::BF_RECT);
    } else if (m_borderStyle == 3) {
        dc.drawEdge(whole, gfx::BDR_RAISEDINNER, gfx::BF_RECT);
    }
}

void CProgressBarEx::paintEvent(QPaintEvent*) {
    if (m_surface.bitmap().isNull()) {
        render();
    }
    QPainter painter(this);
    // The surface can still be null here when render could not create it.
    if (!m_surface.bitmap().isNull()) {
        painter.drawImage(0, 0, platform::ui::wrapBitmap(m_surface.bitmap()));
    }
}

void CProgressBarEx::resizeEvent(QResizeEvent*) {
    // The cached frames were stretched to the old size. A surface not yet created is left to the
    // first render, which takes the size of that moment.
    m_cache = {};
    if (m_surface.getDC()) {
        m_surface.create(width(), height());
        render();
    }
}

void CProgressBarEx::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        render();
        update();
    }
    QWidget::changeEvent(event);
}

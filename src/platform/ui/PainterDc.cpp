/*
 * Carries out GDI-style drawing calls with a QPainter, on a bitmap or on the raw memory of a DIB.
 * The painter works on m_image, which wraps the target's memory, so painter calls and direct pixel
 * writes meet in the same pixels. A null m_surface marks the DIB case and steers pixel access and
 * font smoothing. Colours, modes, font and clip are kept as state and read by the drawing calls
 * that follow.
 */
#include "platform/ui/PainterDc.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/SystemColors.h"
#include "platform/ui/Fonts.h"

namespace platform::ui {
namespace {

// The right and bottom edges of the source lie outside the rectangle, while QRect's right() is the
// last column inside. {10, 5, 30, 15} becomes 20 by 10 with right() at 29.
QRect qrect(const gfx::Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Where flags compete, centre wins over right and single line over word break. DT_SINGLELINE with
// DT_CENTER and DT_VCENTER gives both centre alignments, TextSingleLine and, without DT_NOPREFIX,
// TextShowMnemonic.
int alignmentOf(unsigned format) {
    int flags = 0;
    if (format & gfx::DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else if (format & gfx::DT_RIGHT) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    // As in GDI, vertical placement applies to single lines only.
    if ((format & gfx::DT_SINGLELINE) && (format & gfx::DT_VCENTER)) {
        flags |= Qt::AlignVCenter;
    } else if ((format & gfx::DT_SINGLELINE) && (format & gfx::DT_BOTTOM)) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & gfx::DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
    } else if (format & gfx::DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    }
    if (format & gfx::DT_EXPANDTABS) {
        flags |= Qt::TextExpandTabs;
    }
    if (!(format & gfx::DT_NOPREFIX)) {
        flags |= Qt::TextShowMnemonic;
    }
    return flags;
}

// DrawState's disabled look of a mask: a copy of the picture's opaque pixels in one colour.
QImage maskInColor(const QImage& icon, gfx::ColorRef color) {
    QImage out(icon.size(), QImage::Format_ARGB32);
    const QRgb fill = qcolor(color).rgb();
    for (int y = 0; y < icon.height(); ++y) {
        // Reading whole QRgb values needs a source with 32 bits a pixel, as drawIcon passes.
        const QRgb* src = reinterpret_cast<const QRgb*>(icon.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            // Pixels at least half opaque take the colour, the others become fully transparent, so
            // soft edges turn hard.
            dst[x] = qAlpha(src[x]) > 127 ? fill : 0;
        }
    }
    return out;
}

} // namespace

// Copies nothing: writing to the image changes the bitmap, and the bitmap must outlive the image.
// RGB32 makes Qt treat the pixels as opaque whatever their top byte holds.
QImage wrapBitmap(gfx::Bitmap& bitmap) {
    return QImage(reinterpret_cast<uchar*>(bitmap.data()), bitmap.width(), bitmap.height(), bitmap.stride(),
                  QImage::Format_RGB32);
}

// Built on constant memory, so Qt makes its own copy if the image is ever written to.
QImage wrapBitmap(const gfx::Bitmap& bitmap) {
    return QImage(reinterpret_cast<const uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
                  bitmap.stride(), QImage::Format_RGB32);
}

gfx::Bitmap toBitmap(const QImage& image) {
    // Brings any source format to 32 bits a pixel first, so that rows can be copied byte for byte.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    gfx::Bitmap out(argb.width(), argb.height());
    for (int y = 0; y < out.height(); ++y) {
        std::memcpy(out.row(y), argb.constScanLine(y), static_cast<std::size_t>(out.stride()));
    }
    return out;
}

PainterDc::PainterDc(gfx::Bitmap& surface) : m_surface(&surface), m_image(wrapBitmap(surface)) {
    m_painter.begin(&m_image);
    // A zeroed LOGFONT selects the default size, so font and metrics are usable before the caller
    // sets any.
    gfx::LOGFONT lf{};
    setFont(lf);
}

namespace {

// Any depth other than 8 or 16 is taken as 24-bit pixels in blue, green, red order.
QImage::Format dibFormat(int bitCount) {
    return bitCount == 8    ? QImage::Format_Grayscale8
           : bitCount == 16 ? QImage::Format_Grayscale16
                            : QImage::Format_BGR888;
}

} // namespace

// Draws straight into the caller's memory, which must stay valid as long as this object. Smoothing
// is off for shapes and text, so edges get no in-between shades.
PainterDc::PainterDc(const gfx::DibSurface& surface)
    : m_surface(nullptr),
      m_image(surface.bits, surface.width, surface.height, surface.stride, dibFormat(surface.bitCount)) {
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    gfx::LOGFONT lf{};
    setFont(lf);
}

PainterDc::~PainterDc() {
    // Ending here, before any member is destroyed, detaches the painter while its image still
    // exists.
    m_painter.end();
}

gfx::Size PainterDc::size() const {
    return {m_image.width(), m_image.height()};
}

// Fonts are compared as raw bytes. Two that differ just in unused bytes behind the face name count
// as different, which costs a new lookup but gives the right font.
void PainterDc::setFont(const gfx::LOGFONT& font) {
    // Measuring code sets a font and puts the old one back around each text: a font that is
    // already set is not converted and looked up again.
    if (m_fontValid && std::memcmp(&font, &m_logFont, sizeof font) == 0) {
        return;
    }
    // The one set before comes back as it was: its Qt font keeps the engine it looked up.
    if (m_previousFont && std::memcmp(&font, &m_previousFont->logFont, sizeof font) == 0) {
        // Swapping keeps both fonts, so going from A to B and back to A, however often, converts
        // each of them once. The painter still has to be told, since it holds its own font.
        std::swap(m_logFont, m_previousFont->logFont);
        std::swap(m_font, m_previousFont->font);
        std::swap(m_metrics, m_previousFont->metrics);
        m_painter.setFont(m_font);
        return;
    }
    if (m_fontValid) {
        // One font is remembered; setting a third drops the older of the two.
        m_previousFont = PreviousFont{m_logFont, m_font, m_metrics};
    }
    m_fontValid = true;
    m_logFont = font;
    m_font = toQFont(font);
    // Text on a DIB must stay unsmoothed whatever quality the LOGFONT asks for. This comes before
    // the metrics are taken, so they belong to the font that is drawn.
    if (!m_surface) {
        m_font.setStyleStrategy(QFont::NoAntialias);
    }
    m_metrics = QFontMetrics(m_font);
    m_painter.setFont(m_font);
}

// Returns the old value, as the setters below do, so that a caller can put it back afterwards.
gfx::ColorRef PainterDc::setTextColor(gfx::ColorRef color) {
    return std::exchange(m_textColor, color);
}
gfx::ColorRef PainterDc::setBkColor(gfx::ColorRef color) {
    return std::exchange(m_bkColor, color);
}
int PainterDc::setBkMode(int mode) {
    return std::exchange(m_bkMode, mode);
}
int PainterDc::setStretchBltMode(int mode) {
    return std::exchange(m_stretchMode, mode);
}
int PainterDc::setRop2(int rop) {
    return std::exchange(m_rop, rop);
}

// An empty box lifts the clip. The box is also kept in m_clip because pixels written directly
// bypass the painter and its clipping; insideClip tests it for them.
void PainterDc::setClipRect(const gfx::Rect& box) {
    m_clip = box;
    if (box.isEmpty()) {
        m_painter.setClipping(false);
    } else {
        m_painter.setClipRect(qrect(box));
    }
}

bool PainterDc::insideClip(int x, int y) const {
    return x >= 0 && y >= 0 && x < m_image.width() && y < m_image.height() &&
           (m_clip.isEmpty() || m_clip.contains({x, y}));
}

void PainterDc::fillRect(const gfx::Rect& box, gfx::ColorRef color) {
    if (!box.isEmpty()) {
        m_painter.fillRect(qrect(box), qcolor(color));
    }
}

// On a DIB, positions outside give kInvalidColor; otherwise the bitmap answers. A greyscale DIB
// returns three equal channels.
gfx::ColorRef PainterDc::getPixel(int x, int y) const {
    if (!m_surface) {
        if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) {
            return gfx::kInvalidColor;
        }
        const QColor c = m_image.pixelColor(x, y);
        return gfx::makeRgb(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                            static_cast<unsigned>(c.blue()));
    }
    return m_surface->pixel(x, y);
}

// Writes the colour as given: the raster operation applies in plot, not here.
void PainterDc::setPixel(int x, int y, gfx::ColorRef color) {
    if (insideClip(x, y)) {
        plotColor(x, y, gfx::toPixel(color));
    }
}

void PainterDc::frameRect(const gfx::Rect& b, gfx::ColorRef color) {
    if (b.isEmpty()) {
        return;
    }
    // Four strips one pixel wide, inside the box. For {0, 0, 10, 8} they are rows 0 and 7 and
    // columns 0 and 9.
    fillRect({b.left, b.top, b.right, b.top + 1}, color);
    fillRect({b.left, b.bottom - 1, b.right, b.bottom}, color);
    fillRect({b.left, b.top, b.left + 1, b.bottom}, color);
    fillRect({b.right - 1, b.top, b.right, b.bottom}, color);
}

void PainterDc::gradientFill(const gfx::Rect& box, gfx::ColorRef from, gfx::ColorRef to, int direction) {
    if (box.isEmpty()) {
        return;
    }
    // The gradient ends on the last pixel inside the box, so the final colour is reached there and
    // not one pixel beyond.
    const int l = box.left, t = box.top, r = box.right - 1, b = box.bottom - 1;
    // Direction 1 runs from top to bottom, 2 from top left to bottom right, 3 from top right to
    // bottom left, and any other value from left to right.
    QLinearGradient g = direction == 1   ? QLinearGradient(l, t, l, b)
                        : direction == 2 ? QLinearGradient(l, t, r, b)
                        : direction == 3 ? QLinearGradient(r, t, l, b)
                                         : QLinearGradient(l, t, r, t);
    g.setColorAt(0, qcolor(from));
    g.setColorAt(1, qcolor(to));
    m_painter.fillRect(qrect(box), g);
}

// Combines the pixel with what is already there according to m_rop, so the present value is read
// first.
void PainterDc::plot(int x, int y, std::uint32_t pixel) {
    if (!insideClip(x, y)) {
        return;
    }
    std::uint32_t p = m_surface ? m_surface->row(y)[x] : m_image.pixelColor(x, y).rgb();
    switch (m_rop) {
    case gfx::R2_NOT:
        // Inverting would clear the alpha byte too, so it is set again: 0xFF112233 becomes
        // 0xFFEEDDCC.
        p = 0xFF000000u | ~p;
        break;
    case gfx::R2_XORPEN:
        // Doing this twice with the same pixel restores the original colour, which lets a line be
        // erased by drawing it again. 0xFF00FF00 with white gives 0xFFFF00FF.
        p = 0xFF000000u | ((p ^ pixel) & 0xFFFFFF);
        break;
    default:
        p = pixel;
    }
    plotColor(x, y, p);
}

// Checks no bounds; setPixel and plot test insideClip before they call it.
void PainterDc::plotColor(int x, int y, std::uint32_t pixel) {
    if (m_surface) {
        m_surface->row(y)[x] = pixel;
    } else {
        m_image.setPixelColor(x, y, QColor::fromRgb(pixel));
    }
}

void PainterDc::polyline(const std::vector<gfx::Point>& points, gfx::ColorRef color, int width) {
    if (points.size() < 2) {
        return;
    }
    // Lines of width 0 or 1 are set segment by segment through thinSegment; wider ones are stroked
    // by the painter as one path, which joins the corners.
    if (width <= 1) {
        ThinDashes solid;
        for (std::size_t i = 1; i < points.size(); ++i) {
            thinSegment(QPointF(points[i - 1].x, points[i - 1].y), QPointF(points[i].x, points[i].y),
                        gfx::toPixel(color), solid);
        }
        return;
    }
    // Half a pixel moves each point from the pixel's corner to its centre.
    QPainterPath path(QPointF(points[0].x + 0.5, points[0].y + 0.5));
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i].x + 0.5, points[i].y + 0.5);
    }
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    // The wide stroke bypasses plot, so the raster operation has to be given to the painter as a
    // composition mode; restore takes it away again.
    if (m_rop == gfx::R2_NOT) {
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    } else if (m_rop == gfx::R2_XORPEN) {
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    m_painter.strokePath(path, QPen(qcolor(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    m_painter.restore();
}

int PainterDc::drawText(const std::string& text, gfx::Rect& box, unsigned format) {
    QString s = QString::fromStdString(text);
    const QFontMetrics& metrics = m_metrics;
    const int flags = alignmentOf(format);
    QRect area = qrect(box);
    // Shortening comes before measuring, so DT_CALCRECT reports the size of the shortened text. A
    // path loses its middle, so its end stays readable.
    if (format & (gfx::DT_END_ELLIPSIS | gfx::DT_PATH_ELLIPSIS)) {
        s = metrics.elidedText(s, (format & gfx::DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
                               std::max(0, area.width()));
    }
    if (format & gfx::DT_CALCRECT) {
        const bool wrap = (flags & Qt::TextWordWrap) != 0;
        // Without wrapping, the width of 1 << 20 keeps the box from limiting the text. With
        // wrapping, the box's own width applies, raised to at least 1.
        const QRect bound = metrics.boundingRect(
            QRect(box.left, box.top, wrap ? std::max(1, area.width()) : 1 << 20, 1 << 20),
            flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight), s);
        // Left and top stay as the caller set them, and nothing is drawn.
        box.right = box.left + bound.width();
        box.bottom = box.top + bound.height();
        return bound.height();
    }
    // A single line is one line high; only an opaque background or several lines need the
    // text's laid-out box.
    const bool needBound = m_bkMode == gfx::OPAQUE || !(format & gfx::DT_SINGLELINE);
    // Without the laid-out box, just the height is meaningful, and it serves as the return value.
    const QRect bound = needBound ? metrics.boundingRect(area, flags, s) : QRect(0, 0, 0, metrics.height());
    if (m_bkMode == gfx::OPAQUE) {
        m_painter.fillRect(bound.intersected(area), qcolor(m_bkColor));
    }
    m_painter.save();
    if (!(format & gfx::DT_NOCLIP)) {
        // A clip set by setClipRect stays in force and is narrowed to the box; without one, the
        // box alone limits the text. The restore below brings the earlier clip back.
        m_painter.setClipRect(area, m_clip.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
    }
    m_painter.setPen(qcolor(m_textColor));
    m_painter.drawText(area, flags | ((format & gfx::DT_NOCLIP) ? Qt::TextDontClip : 0), s);
    m_painter.restore();
    return bound.height();
}

gfx::Size PainterDc::textExtent(const std::string& text) {
    const QFontMetrics& metrics = m_metrics;
    // The height is that of one line in the current font, even for an empty text.
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

bool PainterDc::stretchBlt(const gfx::Rect& dest, const gfx::Bitmap& source, const gfx::Rect& sourceBox) {
    if (dest.isEmpty() || sourceBox.isEmpty() || source.isNull()) {
        return false;
    }
    const QImage image = wrapBitmap(source);
    m_painter.save();
    // Pixels are blended in HALFTONE mode; the other modes pick single source pixels.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == gfx::HALFTONE);
    // Source replaces the destination outright instead of blending with it.
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_painter.drawImage(qrect(dest), image, qrect(sourceBox));
    m_painter.restore();
    return true;
}

void PainterDc::drawIcon(const gfx::Bitmap& icon, const gfx::Rect& box, bool disabled) {
    if (icon.isNull() || box.isEmpty()) {
        return;
    }
    // Unlike wrapBitmap this reads the top byte as alpha, since an icon's transparent parts must
    // let the background through.
    const QImage image(reinterpret_cast<const uchar*>(icon.data()), icon.width(), icon.height(),
                       icon.stride(), QImage::Format_ARGB32);
    const QRect target = qrect(box);
    m_painter.save();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (disabled) {
        // The light copy goes down first, one pixel to the right and below, and the dark one over
        // it, so a light edge shows and the icon looks engraved.
        m_painter.drawImage(target.translated(1, 1),
                            maskInColor(image, gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT)));
        m_painter.drawImage(target, maskInColor(image, gfx::sysColor(gfx::COLOR_BTNSHADOW)));
    } else {
        m_painter.drawImage(target, image);
    }
    m_painter.restore();
}

} // namespace platform::ui

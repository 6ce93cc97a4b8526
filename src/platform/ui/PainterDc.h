#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QVarLengthArray>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/gfx/Dc.h"

namespace platform::ui {

/// A colour reference as a Qt colour of the given opacity.
inline QColor qcolor(gfx::ColorRef c, int alpha = 255) {
    return QColor(gfx::redOf(c), gfx::greenOf(c), gfx::blueOf(c), alpha);
}

/// A QImage over a Bitmap's pixels, without a copy (the Bitmap must outlive it).
QImage wrapBitmap(gfx::Bitmap& bitmap);
QImage wrapBitmap(const gfx::Bitmap& bitmap);
/// A copy of a QImage as a Bitmap (any format; alpha kept in the fourth byte).
gfx::Bitmap toBitmap(const QImage& image);

/// The memory Dc: QPainter over a QImage that shares a Bitmap's pixels. One-pixel lines are
/// set pixel by pixel so that they end where GDI's end and honour the raster operation.
class PainterDc : public gfx::Dc {
public:
    explicit PainterDc(gfx::Bitmap& surface);
    /// Over bitmap rows (grey or 24-bit), painted without antialiasing so that every painted
    /// pixel holds exactly the level drawn.
    explicit PainterDc(const gfx::DibSurface& surface);
    ~PainterDc() override;

    gfx::Size size() const override;
    void setFont(const gfx::LOGFONT& font) override;
    gfx::LOGFONT font() const override { return m_logFont; }
    gfx::ColorRef setTextColor(gfx::ColorRef color) override;
    gfx::ColorRef setBkColor(gfx::ColorRef color) override;
    int setBkMode(int mode) override;
    int setStretchBltMode(int mode) override;
    int setRop2(int rop) override;
    void setClipRect(const gfx::Rect& box) override;

    void fillRect(const gfx::Rect& box, gfx::ColorRef color) override;
    gfx::ColorRef getPixel(int x, int y) const override;
    void setPixel(int x, int y, gfx::ColorRef color) override;
    void frameRect(const gfx::Rect& box, gfx::ColorRef color) override;
    void gradientFill(const gfx::Rect& box, gfx::ColorRef from, gfx::ColorRef to, int direction) override;
    void polyline(const std::vector<gfx::Point>& points, gfx::ColorRef color, int width) override;

    int drawText(const std::string& text, gfx::Rect& box, unsigned format) override;
    gfx::Size textExtent(const std::string& text) override;

    bool stretchBlt(const gfx::Rect& dest, const gfx::Bitmap& source, const gfx::Rect& sourceBox) override;
    void drawIcon(const gfx::Bitmap& icon, const gfx::Rect& box, bool disabled) override;
    void flush() override {}

    bool setAntiAlias(bool on) override;
    gfx::PointF setOriginShift(gfx::PointF shift) override;
    void setRotation(double degrees, gfx::PointF centre) override;
    void strokePath(const gfx::Path& path, const gfx::Pen& pen) override;
    void fillPath(const gfx::Path& path, const gfx::Brush& brush, gfx::FillRule rule) override;
    gfx::PointF measureTextF(const std::string& text, const gfx::LOGFONT& font) override;
    void drawTextAt(gfx::PointF at, const std::string& text, const gfx::LOGFONT& font, gfx::ColorRef color,
                    bool alignRight) override;
    void drawPicture(const gfx::Rect& dest, const gfx::Bitmap& source, bool smooth) override;
    void xorBlit(int x, int y, const gfx::Bitmap& source) override;
    gfx::Rect clipBounds() const override;

    QPainter& painter() { return m_painter; }

private:
    /// Bresenham's line from a to b, the last point left out as GDI's LineTo leaves it.
    template <typename Visit> static void walkLine(gfx::Point a, gfx::Point b, Visit visit) {
        const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
        const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        int err = dx + dy;
        while (a.x != b.x || a.y != b.y) {
            visit(a.x, a.y);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                a.x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                a.y += sy;
            }
        }
    }
    QPainterPath toQPath(const gfx::Path& path) const;
    /// The points of a path that is one figure of straight lines, transformed for drawing
    /// (and on pixel centres when aliased); false for any other path.
    bool polylineOf(const gfx::Path& path, QVarLengthArray<QPointF, 64>& points, bool& closed) const;
    QTransform vectorTransform() const;
    /// Sets the composition of the raster operation; true when it is not the plain copy.
    bool applyRasterOp();
    QPainterPath transformed(const QPainterPath& path) const;
    /// The QFont of a font description, kept for the next call in the same font.
    const QFont& fontFor(const gfx::LOGFONT& font);
    /// The dash pattern of a one-pixel stroke in pixels, walked on over the whole figure as a
    /// cosmetic pen does; none for a solid pen.
    class ThinDashes {
    public:
        ThinDashes() = default;
        explicit ThinDashes(const gfx::Pen& pen);
        bool empty() const { return m_pattern.empty(); }
        /// Steps over pixels that are not drawn.
        void skip(std::int64_t pixels);
        /// Whether the next pixel is drawn.
        bool next() {
            const bool on = m_dash % 2 == 0;
            if (--m_left == 0) {
                m_dash = (m_dash + 1) % static_cast<std::size_t>(m_pattern.size());
                m_left = m_pattern[static_cast<qsizetype>(m_dash)];
            }
            return on;
        }

    private:
        QVarLengthArray<int, 8> m_pattern;
        std::size_t m_dash = 0;
        int m_left = 0;
    };
    /// A one-pixel stroke as a cosmetic GDI pen draws it, dashes walked over the figure.
    void thinStroke(const QPainterPath& path, const gfx::Pen& pen);
    /// The same for a path of straight figures only, read from its points; false for others.
    bool thinFigures(const gfx::Path& path, const gfx::Pen& pen);
    /// One segment of a one-pixel stroke, the last pixel left out; a segment far longer than
    /// the surface or far outside it is walked over its part near the surface only.
    void thinSegment(QPointF from, QPointF to, std::uint32_t pixel, ThinDashes& dashes);
    /// The walk of a segment; inside says it lies wholly within the clip box.
    void walkThin(gfx::Point a, gfx::Point b, std::uint32_t pixel, ThinDashes& dashes, bool inside);
    static gfx::Point pixelOf(QPointF p);
    /// Coordinates beyond this are cut before a walk (its steps stay in int).
    static constexpr double kWalkLimit = 1 << 28;
    bool insideClip(int x, int y) const;
    void plot(int x, int y, std::uint32_t pixel);
    /// Stores a pixel word (0xFFRRGGBB) in the surface, whatever its format.
    void plotColor(int x, int y, std::uint32_t pixel);

    /// The 32-bit picture painted into, null over DIB rows (reached through m_image).
    gfx::Bitmap* m_surface;
    QImage m_image;
    QPainter m_painter;
    gfx::LOGFONT m_logFont{};
    QFont m_font;
    QFontMetrics m_metrics{QFont()};
    /// The font set before the present one, as it was made.
    struct PreviousFont {
        gfx::LOGFONT logFont;
        QFont font;
        QFontMetrics metrics;
    };
    std::optional<PreviousFont> m_previousFont;
    gfx::ColorRef m_textColor = 0;
    gfx::ColorRef m_bkColor = 0xFFFFFF;
    int m_bkMode = gfx::OPAQUE;
    int m_stretchMode = gfx::COLORONCOLOR;
    int m_rop = gfx::R2_COPYPEN;
    gfx::Rect m_clip{};
    bool m_antiAlias = false;
    gfx::PointF m_shift{};
    double m_rotation = 0;
    gfx::PointF m_rotationCentre{};
    bool m_fontValid = false;
    bool m_vectorFontValid = false;
    gfx::LOGFONT m_vectorLogFont{};
    QFont m_vectorFont;
    /// m_vectorFont as drawn without and with smoothing: a font whose style strategy changes
    /// is looked up again in Qt's font database, so both are made once per font.
    QFont m_vectorFontDrawn[2];
    QFontMetricsF m_vectorMetrics{QFont()};
    /// The extents measureTextF found, by font and text: annotation labels are measured again
    /// (twice) at every draw of a set, and laying a text out costs as much as drawing it.
    std::unordered_map<std::string, gfx::PointF> m_measured;
    /// The cache is emptied when it grows past this many texts.
    static constexpr std::size_t kMaxMeasured = 4096;
};

} // namespace platform::ui

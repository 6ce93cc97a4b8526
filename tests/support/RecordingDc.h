#pragma once

// A device context for geometry tests: it draws nothing and records every call with the state
// in force, and answers fixed text metrics (a character cell of charWidth × lineHeight, 8 × 16
// unless a test sets others), so that placement can be checked without a font engine.

#include <string>
#include <vector>

#include "platform/gfx/Dc.h"

namespace kytest {

class RecordingDc : public platform::gfx::Dc {
public:
    struct Call {
        std::string op; ///< "strokePath", "fillPath", "drawTextAt", "fillRect", "polyline", ...
        platform::gfx::Path path;
        platform::gfx::Pen pen;
        platform::gfx::Brush brush;
        std::string text;
        platform::gfx::PointF at;
        bool alignRight = false;
        platform::gfx::Rect rect{};
        platform::gfx::ColorRef color = 0;
        bool antiAlias = false;
        double rotation = 0;
        platform::gfx::PointF rotationCentre;
        platform::gfx::PointF shift;
        int rop = 0;
    };

    explicit RecordingDc(int width = 1000, int height = 1000) : m_width(width), m_height(height) {}

    std::vector<Call> calls;
    int charWidth = 8;
    int lineHeight = 16;

    /// The calls of one operation, in order.
    std::vector<Call> callsOf(const std::string& op) const;
    /// The smallest box holding every point of a path (arcs and ellipses by their boxes).
    static platform::gfx::Rect boundsOf(const platform::gfx::Path& path);
    /// Every point of a path's lines, moves and curve ends, in order.
    static std::vector<platform::gfx::PointF> pointsOf(const platform::gfx::Path& path);

    platform::gfx::Size size() const override { return {m_width, m_height}; }
    void setFont(const platform::gfx::LOGFONT& font) override { m_font = font; }
    platform::gfx::LOGFONT font() const override { return m_font; }
    platform::gfx::ColorRef setTextColor(platform::gfx::ColorRef color) override;
    platform::gfx::ColorRef setBkColor(platform::gfx::ColorRef color) override;
    int setBkMode(int mode) override;
    int setStretchBltMode(int mode) override;
    int setRop2(int rop) override;
    void setClipRect(const platform::gfx::Rect& box) override { m_clip = box; }
    void fillRect(const platform::gfx::Rect& box, platform::gfx::ColorRef color) override;
    platform::gfx::ColorRef getPixel(int, int) const override { return 0; }
    void setPixel(int x, int y, platform::gfx::ColorRef color) override;
    void frameRect(const platform::gfx::Rect& box, platform::gfx::ColorRef color) override;
    void gradientFill(const platform::gfx::Rect& box, platform::gfx::ColorRef from,
                      platform::gfx::ColorRef to, int direction) override;
    void polyline(const std::vector<platform::gfx::Point>& points, platform::gfx::ColorRef color,
                  int width) override;
    int drawText(const std::string& text, platform::gfx::Rect& box, unsigned format) override;
    platform::gfx::Size textExtent(const std::string& text) override;
    bool stretchBlt(const platform::gfx::Rect& dest, const platform::gfx::Bitmap& source,
                    const platform::gfx::Rect& sourceBox) override;
    void drawIcon(const platform::gfx::Bitmap& icon, const platform::gfx::Rect& box, bool disabled) override;
    void flush() override {}
    bool setAntiAlias(bool on) override;
    platform::gfx::PointF setOriginShift(platform::gfx::PointF shift) override;
    void setRotation(double degrees, platform::gfx::PointF centre) override;
    void strokePath(const platform::gfx::Path& path, const platform::gfx::Pen& pen) override;
    void fillPath(const platform::gfx::Path& path, const platform::gfx::Brush& brush,
                  platform::gfx::FillRule rule) override;
    platform::gfx::PointF measureTextF(const std::string& text, const platform::gfx::LOGFONT& font) override;
    void drawTextAt(platform::gfx::PointF at, const std::string& text, const platform::gfx::LOGFONT& font,
                    platform::gfx::ColorRef color, bool alignRight) override;
    void drawPicture(const platform::gfx::Rect& dest, const platform::gfx::Bitmap& source,
                     bool smooth) override;
    void xorBlit(int x, int y, const platform::gfx::Bitmap& source) override;
    platform::gfx::Rect clipBounds() const override;

private:
    Call record(const std::string& op) const;
    /// Width (longest line) and height (lines) of a text in character cells.
    platform::gfx::Size cells(const std::string& text) const;

    int m_width;
    int m_height;
    platform::gfx::LOGFONT m_font{};
    platform::gfx::Rect m_clip{};
    bool m_antiAlias = false;
    double m_rotation = 0;
    platform::gfx::PointF m_rotationCentre;
    platform::gfx::PointF m_shift;
    int m_rop = 13;
    int m_bkMode = 2;
    int m_stretchMode = 3;
    platform::gfx::ColorRef m_textColor = 0;
    platform::gfx::ColorRef m_bkColor = 0xFFFFFF;
};

} // namespace kytest

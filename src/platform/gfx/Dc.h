#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/WinTypes.h"

namespace platform::gfx {

// DrawText flags, with their Windows values.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// DrawEdge edges and borders.
constexpr unsigned BDR_RAISEDOUTER = 0x1;
constexpr unsigned BDR_SUNKENOUTER = 0x2;
constexpr unsigned BDR_RAISEDINNER = 0x4;
constexpr unsigned BDR_SUNKENINNER = 0x8;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 0x1;
constexpr unsigned BF_TOP = 0x2;
constexpr unsigned BF_RIGHT = 0x4;
constexpr unsigned BF_BOTTOM = 0x8;
constexpr unsigned BF_RECT = 0xF;

// Stretch modes.
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Line raster operations (SetROP2).
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;

/// A device context as drawing code sees it: GDI's operations on one surface, in pixels,
/// with the state GDI keeps (font, colours, background mode, stretch mode, raster operation,
/// clip box). A Dc never owns its surface.
class Dc {
public:
    virtual ~Dc() = default;

    /// The surface's size in pixels.
    virtual Size size() const = 0;

    // State; each setter returns the previous value, as GDI's do.
    virtual void setFont(const LOGFONT& font) = 0;
    virtual LOGFONT font() const = 0;
    virtual ColorRef setTextColor(ColorRef color) = 0;
    virtual ColorRef setBkColor(ColorRef color) = 0;
    virtual int setBkMode(int mode) = 0;
    virtual int setStretchBltMode(int mode) = 0;
    virtual int setRop2(int rop) = 0;
    /// Limits drawing to the box; an empty box lifts the limit.
    virtual void setClipRect(const Rect& box) = 0;

    // Areas and pixels.
    virtual void fillRect(const Rect& box, ColorRef color) = 0;
    virtual ColorRef getPixel(int x, int y) const = 0;
    virtual void setPixel(int x, int y, ColorRef color) = 0;
    /// A 1-pixel outline inside the box (FrameRect).
    virtual void frameRect(const Rect& box, ColorRef color) = 0;
    /// A linear gradient over the box from one colour to the other: direction 0 left to right,
    /// 1 top to bottom, 2 top left to bottom right, 3 top right to bottom left.
    virtual void gradientFill(const Rect& box, ColorRef from, ColorRef to, int direction) = 0;
    /// A solid line from one point to the next, the last point left out as GDI's LineTo does
    /// for width 1. Wider pens draw the joined path with flat caps.
    virtual void polyline(const std::vector<Point>& points, ColorRef color, int width) = 0;

    /// The 3-D edges of DrawEdge in the system colours; BF_* picks the sides.
    void drawEdge(const Rect& box, unsigned edge, unsigned sides);

    // Text in the current font and text colour.
    /// DrawText: the height of the text drawn; with DT_CALCRECT the box is set to the text's
    /// extent (width and height from the box's top left) and nothing is drawn.
    virtual int drawText(const std::string& text, Rect& box, unsigned format) = 0;
    /// Width and height of a single line of text.
    virtual Size textExtent(const std::string& text) = 0;
    /// DrawState with DST_TEXT | DSS_DISABLED: the text embossed in the highlight and shadow
    /// colours at (x, y).
    void drawDisabledText(const std::string& text, int x, int y);

    // Pictures.
    /// Copies the source box of a picture into the destination box, stretched in the current
    /// stretch mode (HALFTONE smooths, COLORONCOLOR takes the nearest pixels). False for an
    /// empty box.
    virtual bool stretchBlt(const Rect& dest, const Bitmap& source, const Rect& sourceBox) = 0;
    /// The same at the source's size (BitBlt with SRCCOPY).
    bool bitBlt(int x, int y, const Bitmap& source, const Rect& sourceBox);
    /// An icon (a picture with an alpha channel in the fourth byte) blended at the box; with
    /// disabled, drawn as DSS_DISABLED draws it (embossed in the system's shadow colours).
    virtual void drawIcon(const Bitmap& icon, const Rect& box, bool disabled) = 0;
    /// Ends pending drawing so that the surface's pixels can be read (GdiFlush).
    virtual void flush() = 0;

    // Vector drawing: the GDI paths and the anti-aliased surface. The origin shift and the
    // rotation apply to these operations only; the raster operation applies too (R2_NOT
    // inverts what a stroke or fill covers).
    /// Smoothed edges for strokes, fills and text drawn from now on; the previous setting.
    /// Without smoothing a stroke follows GDI: a pen of width 1 or less draws one-pixel lines
    /// that leave out the last pixel of an open figure, and fills leave out the right and
    /// bottom edges.
    virtual bool setAntiAlias(bool on) = 0;
    /// Moves everything drawn by the vector (a window-origin shift); the previous shift.
    virtual PointF setOriginShift(PointF shift) = 0;
    /// Turns everything drawn by the angle in degrees (clockwise on screen) about the centre,
    /// before the origin shift; an angle of 0 turns nothing.
    virtual void setRotation(double degrees, PointF centre) = 0;
    virtual void strokePath(const Path& path, const Pen& pen) = 0;
    virtual void fillPath(const Path& path, const Brush& brush, FillRule rule) = 0;
    /// The extent of text in the font, line breaks starting new lines: the widest line's width
    /// and the height of all lines, in real pixels.
    virtual PointF measureTextF(const std::string& text, const LOGFONT& font) = 0;
    /// Text whose box's top-left corner is the point (its top-right corner with alignRight),
    /// line breaks starting new lines, in the colour; smoothed as setAntiAlias says.
    virtual void drawTextAt(PointF at, const std::string& text, const LOGFONT& font, ColorRef color,
                            bool alignRight) = 0;
    /// The whole picture stretched into the box, under the origin shift and the rotation;
    /// smooth resamples, otherwise the nearest pixels are taken.
    virtual void drawPicture(const Rect& dest, const Bitmap& source, bool smooth) = 0;
    /// BitBlt with SRCINVERT: each pixel of the picture is combined with the surface's by XOR
    /// at (x, y); the parts outside the surface are left out.
    virtual void xorBlit(int x, int y, const Bitmap& source) = 0;
    /// The box drawing reaches: the clip box within the surface.
    virtual Rect clipBounds() const = 0;
};

/// Rows of a device-independent bitmap that a Dc paints in place: 8-bit grey, 16-bit grey (a
/// level is 257 times the 8-bit one) or 24-bit blue, green, red, top-down, stride bytes apart.
struct DibSurface {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bitCount = 0;
};
/// Makes a Dc over bitmap rows: the user interface installs the maker at start.
using DibDcFactory = std::function<std::unique_ptr<Dc>(const DibSurface& surface)>;
/// Installs the maker (an empty one removes it); returns the previous one.
DibDcFactory setDibDcFactory(DibDcFactory factory);
/// A Dc painting into the rows, which must outlive it. Null without a maker, for null rows or a
/// depth other than 8, 16 and 24: drawing then fails, as GDI's does without a display.
std::unique_ptr<Dc> createDibDc(const DibSurface& surface);

/// Makes a memory Dc over a picture: the user interface installs the maker at start.
using MemoryDcFactory = std::function<std::unique_ptr<Dc>(Bitmap& surface)>;
/// Installs the maker (an empty one removes it); returns the previous one.
MemoryDcFactory setMemoryDcFactory(MemoryDcFactory factory);
/// A Dc drawing into the picture, which must outlive it and keep its size meanwhile. Null when
/// no maker is installed or the picture is null: drawing then fails, as GDI's does without a
/// display.
std::unique_ptr<Dc> createMemoryDc(Bitmap& surface);

} // namespace platform::gfx

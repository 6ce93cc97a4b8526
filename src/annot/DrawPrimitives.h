#pragma once

#include <string>
#include <vector>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"

class DIBBuffer;

// The free drawing functions annotations and owner-drawn controls paint with. Each takes the
// anti-alias flag first, a device context and plain geometry in device pixels, and draws with
// the anti-aliased renderer when the flag is set and that renderer runs (startGdiplus), else
// with the plain renderer: aliased, unturned, by GDI's rules. Figures with a rotation angle are
// turned by it about the centre in the anti-aliased renderer only. Degenerate geometry draws
// nothing; nothing reports an error.

/// How a figure is drawn: once, over a copy in the second colour moved one pixel right and
/// down, over a copy in the second colour two pixels wider, or inverting what lies under it.
enum DrawType { plain = 0, shadow = 1, outline = 2, inverted = 3 };

/// Anchor flags of the text primitives (centre wins over right, middle over bottom).
constexpr int kAnchorCentre = 1;
constexpr int kAnchorRight = 2;
constexpr int kAnchorMiddle = 4;
constexpr int kAnchorBottom = 8;

/// Arrow head kinds.
constexpr int kHeadOpen = 0;
constexpr int kHeadTriangle = 1;
constexpr int kHeadNotched = 2;

using platform::gfx::ColorRef;
using DcPoint = platform::gfx::Point;
using DcRect = platform::gfx::Rect;
using PointList = std::vector<platform::gfx::Point>;

// Set-up.
/// Starts the anti-aliased renderer when enable is set and it is not running; true always.
bool startGdiplus(bool enable);
void stopGdiplus();
/// Whether the anti-aliased renderer runs.
bool isGdiplusRunning();
/// White for a dark colour (red + green + blue below 255), black otherwise.
ColorRef contrastColor(ColorRef color);

// Lines (the segment's first end is (x1, y1)).
void drawLine(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& segment, bool handles, ColorRef color,
              int width, int drawType, ColorRef secondColor, int penStyle, int angle, DcPoint centre);
void drawLineBetween(bool antiAlias, platform::gfx::Dc* dc, DcPoint first, DcPoint second, bool handles,
                     ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle, int angle,
                     DcPoint centre);
/// Separate lines between points 0 and 1, 2 and 3 and so on, in the pen style; no handles.
void drawPolyline(bool antiAlias, platform::gfx::Dc* dc, const PointList& points, ColorRef color, int width,
                  int drawType, ColorRef secondColor, int penStyle, int angle, DcPoint centre);
void drawPolygon(bool antiAlias, platform::gfx::Dc* dc, const PointList& points, bool closed, bool handles,
                 ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle, int angle,
                 DcPoint centre);
/// A cardinal spline (tension 0.5) through the points; straight segments in the plain renderer.
void drawCurve(bool antiAlias, platform::gfx::Dc* dc, const PointList& points, bool closed, bool handles,
               ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle, int angle,
               DcPoint centre);
// Auxiliary lines of the anti-aliased renderer, drawn without smoothing; nothing while it does
// not run.
/// A one-pixel dash-dot line: the leader from an annotation to its result text.
void drawDashDotLine(platform::gfx::Dc* dc, const LineSegment& segment, ColorRef color, int angle,
                     DcPoint centre);
void drawDottedLine(platform::gfx::Dc* dc, const LineSegment& segment, ColorRef color, int width, int angle,
                    DcPoint centre);
/// Dashes and gaps of four widths each, built as geometry from the first end; a step that
/// would end beyond the second end is not drawn.
void drawDashedLine(platform::gfx::Dc* dc, const LineSegment& segment, ColorRef color, int width, int angle,
                    DcPoint centre);
/// A one-pixel dotted rectangle covering the box's right and bottom edges too.
void drawDottedFrame(platform::gfx::Dc* dc, const DcRect& box, ColorRef color, int angle, DcPoint centre);
/// Grip handles: 13-pixel white squares framed in black, centred on the points.
void drawHandles(platform::gfx::Dc* dc, const PointList& points, int angle, DcPoint centre);
void drawSegmentHandles(platform::gfx::Dc* dc, const LineSegment& segment, int angle, DcPoint centre);
void drawPointHandle(platform::gfx::Dc* dc, DcPoint point, int angle = 0, DcPoint centre = {});
/// Handles at the corners: left-top, left-bottom, right-top, right-bottom.
void drawBoxHandles(platform::gfx::Dc* dc, const DcRect& box, int angle, DcPoint centre);
/// A closed one-pixel dotted outline that inverts what it covers (the lasso of an editor).
void drawInvertedOutline(platform::gfx::Dc* dc, const PointList& points);

// Shapes, arrows, marks, fills and shutters.
/// The elliptic arc of the box from the start point's direction to the end point's, clockwise
/// on screen unless counterClockwise.
void drawArc(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box, DcPoint start, DcPoint end,
             bool counterClockwise, ColorRef color, int width, int drawType, ColorRef secondColor,
             int penStyle, int angle, DcPoint centre);
/// A rectangle framed with a pen of the width (the frame covering the right and bottom
/// edges), filled with the second colour when asked.
void drawRect(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box, bool handles, ColorRef color,
              int width, int drawType, bool fill, ColorRef secondColor, int angle, DcPoint centre);
void drawEllipse(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box, bool handles, ColorRef color,
                 int width, int drawType, bool fill, ColorRef secondColor, int penStyle, int angle,
                 DcPoint centre);
/// The ellipse with the segment as major axis and minor axis ratio × its length, through 360
/// points.
void drawAxisEllipse(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& axis, double ratio,
                     ColorRef color, int width, int drawType, int penStyle, int angle, DcPoint centre);
/// The ellipse whose axes run from p0 to p2 and from p1 to p3.
void drawFourPointEllipse(bool antiAlias, platform::gfx::Dc* dc, const DcPoint (&points)[4], bool handles,
                          ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle,
                          int angle, DcPoint centre);
/// An arrow from the tail (second end) to the tip (first end) with an open, triangle or
/// notched head.
void drawArrow(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& segment, int headKind,
               int headLength, int headAngle, bool headOnly, bool handles, ColorRef color, int width,
               int drawType, ColorRef secondColor, int angle, DcPoint centre);
/// Makes the next arrows keep the full segment length behind their head.
void setExtendShaft(bool extend);
/// The barbs, the notch and the shaft of an arrow as drawArrow works them out.
struct ArrowGeometry {
    DcPoint firstBarb, secondBarb, notch, shaftBase;
    bool shaftDrawn = false;
    LineSegment shaft;
};
ArrowGeometry arrowGeometry(const LineSegment& segment, int headLength, int headAngle, bool extendShaft);
/// An X cross of half-size c at the point; a dotted frame twice its size when asked.
void drawPointMark(bool antiAlias, platform::gfx::Dc* dc, DcPoint point, int halfSize, bool frame,
                   ColorRef color, int width, int drawType, ColorRef secondColor, int angle, DcPoint centre);
/// A closed spline filled with the colour at the opacity (anti-aliased) or a solid or
/// cross-hatched polygon (plain).
void fillClosedCurve(bool antiAlias, platform::gfx::Dc* dc, const PointList& points, bool handles,
                     ColorRef color, int opacity, int angle, DcPoint centre);
/// A tiled linear gradient over the box: direction 0 horizontal, 1 vertical, 2 forward
/// diagonal, 3 backward diagonal. Anti-aliased renderer only.
void fillGradientRect(platform::gfx::Dc* dc, const DcRect& box, ColorRef first, ColorRef second,
                      int direction, int angle, DcPoint centre);
/// A bitmap stretched into the box with the resampling of the quality key (6 nearest
/// neighbour, others smooth), turned about the centre (the box's when none). Anti-aliased
/// renderer only.
void drawBitmap(platform::gfx::Dc* dc, DIBBuffer* bitmap, const DcRect& box, int angle, const DcPoint* centre,
                bool handles, ColorRef color, int quality);
/// The pixels of a DIB as a 32-bit picture: 1-bit rows (most significant bit leftmost) through
/// the two-entry palette, 8-bit rows through the colour table (grey without one), 24 and 32-bit
/// rows as they are; a null picture without rows.
platform::gfx::Bitmap pictureOfDib(DIBBuffer& bitmap);
/// drawBitmap of a picture made once by pictureOfDib, for bitmaps drawn again and again.
void drawBitmapPicture(platform::gfx::Dc* dc, const platform::gfx::Bitmap& picture, const DcRect& box,
                       int angle, const DcPoint* centre, bool handles, int quality);
void drawRectShutter(bool antiAlias, platform::gfx::Dc* dc, const DcRect& inner, bool editing, ColorRef color,
                     int width, const DcRect& imageBox, int drawType);
void drawEllipseShutter(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box, bool editing,
                        ColorRef color, int width, const DcRect& imageBox, int drawType, bool mask,
                        ColorRef secondColor, int penStyle);
void drawPolygonShutter(bool antiAlias, platform::gfx::Dc* dc, const PointList& points, bool closed,
                        bool editing, ColorRef color, int width, const DcRect& imageBox, bool mask,
                        int drawType, ColorRef secondColor, int penStyle);

// Text.
/// Text anchored at a point by the flags, in the font (the Dc's own when null).
void drawText(bool antiAlias, platform::gfx::Dc* dc, DcPoint anchor, const platform::gfx::LOGFONT* font,
              const std::string& text, int anchorFlags, bool frame, ColorRef color, int drawType,
              ColorRef secondColor, int angle, DcPoint centre);
/// Text placed in the box by the anchor flags; a dotted frame on the box when asked.
void drawTextInRect(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box,
                    const platform::gfx::LOGFONT* font, const std::string& text, int anchorFlags, bool frame,
                    ColorRef color, int drawType, ColorRef secondColor, int angle, DcPoint centre);
/// The box the text covers when drawn at the anchor; without a dc it is measured on a shared
/// memory surface (an empty box when no surface can be made).
DcRect measureText(bool antiAlias, platform::gfx::Dc* dc, DcPoint anchor, const platform::gfx::LOGFONT* font,
                   const std::string& text, int anchorFlags, int angle, DcPoint centre);
/// A caption in a rounded box with a tail, or framed text with an arrow (leader style); an
/// empty text draws only a notched arrow.
void drawBalloon(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& tail,
                 const platform::gfx::LOGFONT* font, const std::string& text, const DcRect& placement,
                 bool handles, ColorRef color, int drawType, ColorRef secondColor, bool leaderStyle,
                 int angle, DcPoint centre);
void drawBalloonBox(bool antiAlias, platform::gfx::Dc* dc, const DcRect& box, const LineSegment& tail,
                    ColorRef color, int width, int angle, DcPoint centre);

#pragma once

#include <string>

#include "platform/gfx/Dc.h"

// The free drawing functions annotations and owner-drawn controls paint with. Every one takes
// the anti-alias flag first (text is then drawn smoothed), a device context and plain geometry
// in device pixels. Rotation angles and centres are accepted for the callers' sake; figures
// here are drawn unturned.

/// How a figure is drawn: once, over a copy in the second colour moved one pixel right and
/// down, over a copy in the second colour two pixels wider, or inverting what lies under it.
enum DrawType { plain = 0, shadow = 1, outline = 2, inverted = 3 };

/// White for a dark colour (red + green + blue below 255), black otherwise.
platform::gfx::ColorRef contrastColor(platform::gfx::ColorRef color);

/// A rectangle framed with a pen of the width (right and bottom inside the box's last pixels),
/// filled with the second colour when asked; grip handles at its corners when asked.
void drawRect(bool antiAlias, platform::gfx::Dc* dc, const platform::gfx::Rect& box, bool handles,
              platform::gfx::ColorRef color, int width, int drawType, bool fill,
              platform::gfx::ColorRef secondColor, int angle, platform::gfx::Point centre);

/// The box filled with a linear gradient from the first colour to the second: direction 0
/// horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal.
void fillGradientRect(platform::gfx::Dc* dc, const platform::gfx::Rect& box, platform::gfx::ColorRef first,
                      platform::gfx::ColorRef second, int direction, int angle, platform::gfx::Point centre);

/// Anchor flags of the text primitives.
constexpr int kAnchorCentre = 1;
constexpr int kAnchorRight = 2;
constexpr int kAnchorMiddle = 4;
constexpr int kAnchorBottom = 8;

/// Text placed in the box by the anchor flags (centre wins over right, middle over bottom) in
/// the font (the Dc's own when null), in the colour with the draw type's second pass; a dotted
/// frame on the box when asked.
void drawTextInRect(bool antiAlias, platform::gfx::Dc* dc, const platform::gfx::Rect& box,
                    const platform::gfx::LOGFONT* font, const std::string& text, int anchor, bool frame,
                    platform::gfx::ColorRef color, int drawType, platform::gfx::ColorRef secondColor,
                    int angle, platform::gfx::Point centre);

/// A one-pixel dotted rectangle covering the box's right and bottom edges too.
void drawDottedFrame(platform::gfx::Dc* dc, const platform::gfx::Rect& box, platform::gfx::ColorRef color);

/// A grip handle: a 13-pixel white square framed in black, centred on the point.
void drawPointHandle(platform::gfx::Dc* dc, platform::gfx::Point point);

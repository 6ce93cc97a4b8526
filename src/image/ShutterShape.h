#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Point.h"
#include "platform/gfx/WinTypes.h"

/// What a display shutter reads of a shutter annotation: the pixel library knows no annotation
/// class, so the annotations implement this read-only view of their shape. Coordinates are in
/// stored annotation units, which are image pixels times the scale rate.
class ShutterShape {
public:
    virtual ~ShutterShape() = default;
    /// The annotation type name ("rect_shutter", "circle_shutter", "polygon_shutter", ...).
    virtual std::string getTypeName() const = 0;
    /// Stored annotation units per image pixel; 0 means the coordinates are image pixels.
    virtual double getScaleRate() const = 0;
    /// The normalised rectangle of a rectangle annotation; false for other shapes.
    virtual bool getRect(platform::gfx::RECT& rect) const = 0;
    /// The centre and a point on the edge of a circle annotation; false for other shapes.
    virtual bool getCircle(platform::gfx::Point& centre, platform::gfx::Point& edge) const = 0;
    /// The vertices of a polygon annotation; false for other shapes.
    virtual bool getVertices(std::vector<platform::gfx::Point>& vertices) const = 0;
};

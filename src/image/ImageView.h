#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"

/// What drawing code of the pixel library (display shutters) needs of the record that shows an
/// image: its size, its current zoom and the mapping of image positions at one zoom to view
/// positions at the current zoom, the mirror included. The image record implements it.
class ImageView {
public:
    virtual ~ImageView() = default;
    /// Width and height of the image in pixels; unless thisOnly, with the tiled frames.
    virtual platform::gfx::Size getImageSize(bool thisOnly) const = 0;
    /// The display zoom; exact leaves a zoom near 1 unsnapped.
    virtual double getZoom(bool exact) const = 0;
    /// A point given at fromZoom, mirrored when the view is and scaled to the current zoom.
    virtual platform::gfx::Point mapPointToZoom(double fromZoom, platform::gfx::Point point) const = 0;
    /// A rectangle given at fromZoom, mirrored when the view is and scaled to the current zoom.
    virtual platform::gfx::Rect mapRectToZoom(double fromZoom, const platform::gfx::Rect& rect) const = 0;
};

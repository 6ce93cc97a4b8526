#pragma once

#include "annotclin/AntEchoFreeline.h"

/// An open polyline of clicked points on an ultrasound image, stored like the echo traces
/// ("PT:%d" keys, the "pointlist" element) and copied and mirrored the same way. Its points are
/// moved one by one (the vertex handle) or all together (the body), and inserted or deleted
/// with Ctrl; the kinds built on it bring their own creation, hit test and drawing.
class AntEchoPoly : public AntEchoFreeline {
public:
    /// Rebases the object to the image's zoom, the points with it.
    void onZoomChanged(ImageInfo* image) override;
    /// With Ctrl a click on the body inserts the mouse point at the code's index and a click on
    /// a vertex deletes it (while more than two remain); neither starts a drag (false).
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// No snapping to a polyline of clicked points.
    bool snapPoint(platform::gfx::Point& point) const override;

protected:
    AntEchoPoly() : AntEchoFreeline(false) {}
};

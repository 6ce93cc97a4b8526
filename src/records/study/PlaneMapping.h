#pragma once

#include <vector>

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

class ImageInfo;

/// How an image shown as a plane derived from another image maps onto that image: the shown
/// and the source image, the shown plane's offset in the source and the scale between them.
/// A plane-info provider of the shown image fills it; the measurements then measure on the
/// source image with the geometry carried over.
struct PlaneMapping {
    const ImageInfo* shown = nullptr;
    const ImageInfo* source = nullptr;
    double offsetX = 0;
    double offsetY = 0;
    double scale = 1.0;

    /// A view point of the image at factor k into unturned image coordinates at k: undoes the
    /// display rotation, then the horizontal flip.
    static void viewToImage(const ImageInfo& image, double k, double& x, double& y);
    /// The inverse of viewToImage: flips, then turns by the display rotation.
    static void imageToView(const ImageInfo& image, double k, double& x, double& y);

    /// A rectangle of the shown view at rate into the source's view at rate × scale; the
    /// corners rounded, the rectangle normalised.
    platform::gfx::Rect mapRect(const platform::gfx::Rect& rect, double rate) const;
    /// Points of the shown view at rate into source pixels, in place.
    void mapPoints(std::vector<platform::gfx::Point>& points, double rate) const;
    /// A point of the shown image's pixels into source pixels, through the shown image's zoom.
    platform::gfx::Point mapPoint(platform::gfx::Point point) const;

private:
    /// One point carried from the shown view at rate into the source's view at rate × scale.
    void carry(double rate, double& x, double& y) const;
};

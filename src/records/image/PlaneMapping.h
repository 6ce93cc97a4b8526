#pragma once

class ImageInfo;

/// How an image shown as a plane derived from another image maps onto that image: the shown
/// and the source image, the shown plane's offset in the source and the scale between them.
struct PlaneMapping {
    const ImageInfo* shown = nullptr;
    const ImageInfo* source = nullptr;
    double offsetX = 0;
    double offsetY = 0;
    double scale = 1.0;
};

#pragma once

/// Registers the region, circle and shutter kinds (polygons, free outlines, rectangles,
/// ellipses, circles, the precise circle, the sphere and the three shutters) with the type
/// factory.
void registerRegionAnnotations();

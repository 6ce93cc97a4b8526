#pragma once

/// Where a record sits in its view: rotation and mirror, the zoom modes and factor, the pan and
/// the view box. A plain value: frames and the linked image take it by assignment.
struct ImageZoomState {
    int rotation = 0;
    bool mirrored = false;
    int zoomCentreMode = 0;
    int zoomMode = 1;
    int temporaryZoomMode = 0;
    double zoomFactor = 1.0;
    /// The view box the zoom was last converted against.
    int previousBoxWidth = 0;
    int previousBoxHeight = 0;
    /// Pan in view pixels at the pan zoom.
    double panX = 0;
    double panY = 0;
    double panZoom = 0;
    int viewBoxWidth = 0;
    int viewBoxHeight = 0;
};

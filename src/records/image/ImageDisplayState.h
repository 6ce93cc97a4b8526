#pragma once

#include <array>

/// How a record shows its pixels: the current, initial and automatic windows, the display
/// switches, the VOI LUT choice, pixel padding, the SUV switch and the profile's scaling. A
/// plain value: copying a record copies it by assignment.
struct ImageDisplayState {
    /// Where the current window came from (ImageInfo::WindowSource).
    int windowSource = 0;
    int initialWindowSource = 0;
    double windowWidth = 256.0;
    double windowCenter = 128.0;
    double initialWindowWidth = 256.0;
    double initialWindowCenter = 128.0;
    /// The window worked out from the histogram, while valid.
    bool autoWindowValid = false;
    double autoWindowWidth = 0;
    double autoWindowCenter = 0;
    double upperWindowBound = 0;

    bool invert = false;
    bool thresholdEnabled = false;
    double thresholdValue = 0;
    int colorMap = 0;
    int palette = 0;
    int filter = 0;

    /// 1 when the VOI LUT Function is SIGMOID.
    int voiLutFunction = 0;
    /// The VOI LUT in use by its index in the list; -1 none, below -1 not chosen yet.
    int chosenVoiLut = -2;
    bool pixelPaddingPresent = false;
    int pixelPaddingValue = 0;

    bool suvSwitch = false;
    bool savedSuvSwitch = false;
    /// The SUV factor could be computed when the display settings were applied.
    bool suvAvailable = false;
    /// The three scaling values and the scaling ratio the profile gave.
    std::array<int, 3> scaling{1, 1, 1};
    double scalingRatio = 1.0;
};

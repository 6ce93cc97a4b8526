#pragma once

#include <memory>

/// The representative-image rule of a profile's layout: two (position kind, value) pairs and
/// a flag selecting the second. Kinds: 0 from the start, 1 from the end, 2 from the middle,
/// 3 by instance number.
struct ThumbnailRule {
    int mode = 0;
    int position = 0;
    int altMode = 0;
    int altPosition = 0;
    bool useAlt = false;
};

/// How a profile has an image's first window, threshold, inversion, palette, filter and VOI
/// LUT chosen.
struct WindowInitSettings {
    /// The window source a record starts with; 1 takes the initial window below.
    int initialWindowMode = 0;
    double initialCenter = 0;
    double initialWidth = 2.0;
    /// Stretch a header window down to 0 (width the upper bound, centre half of it).
    bool zeroBasedWindow = false;
    /// A header without window: rule 1 takes the fixed window, other rules the automatic one.
    bool missingWindowSwitch = false;
    int missingWindowRule = 0;
    /// A header window outside the ranges is replaced by the automatic one (rule 0).
    int rangeCheckRule = 0;
    bool rangeCheck = false;
    double centerMinimum = -32768.0;
    double centerMaximum = 65536.0;
    double widthMinimum = 2.0;
    double widthMaximum = 65536.0;
    double fixedCenter = 0;
    double fixedWidth = 2.0;
    bool paddingMask = false;
    bool threshold = false;
    double thresholdValue = 0;
    int invert = 0;
    int palette = 0;
    int filter = 0;
    bool suvDisplay = false;
    double suvWindowWidth = 0;
    bool voiLutDefault = false;
    int voiLutDefaultIndex = 0;
    /// 8-bit images show their full range.
    bool fullRangeFor8Bit = true;
};

/// The zoom an image takes from its profile.
struct ScalingSettings {
    int zoomMode = 1;
    int zoomPercent = 100;
    int scaling[3] = {1, 1, 1};
    int scalingPercent = 100;
    bool squarePixels = true;
};

/// How the automatic window is found: percentiles of the histogram (in per cent), then scaled
/// (per cent) and shifted.
struct AutoWindowSettings {
    bool fullRange = false;
    int lowPercent = 5;
    int highPercent = 95;
    int scalePercent = 100;
    double offset = 0;
};

/// A display profile as the study records hold it: a series owns one, copies it with itself
/// and lends it to its images. The profile classes of the display profiles and site rules
/// implement it; the records never look further into a profile.
class DisplayProfile {
public:
    virtual ~DisplayProfile() = default;
    /// A deep copy.
    virtual std::unique_ptr<DisplayProfile> cloneProfile() const = 0;
    /// The layout part's rule; false when the profile has no layout part.
    virtual bool getThumbnailRule(ThumbnailRule& rule) const = 0;
    /// The initial-window part; false when the profile has none.
    virtual bool getWindowInit(WindowInitSettings& settings) const {
        (void)settings;
        return false;
    }
    /// Notes whether the image shows through a VOI LUT.
    virtual void setVoiLutInUse(bool inUse) { (void)inUse; }
    /// The zoom part; false when the profile has none.
    virtual bool getScaling(ScalingSettings& settings) const {
        (void)settings;
        return false;
    }
    /// The automatic-window settings; false when the profile keeps none.
    virtual bool getAutoWindowSettings(AutoWindowSettings& settings) const {
        (void)settings;
        return false;
    }
    /// For image-server studies: 1 chooses the DICOM file's header.
    virtual int getServerHeaderMode() const { return 0; }
    /// Whether the modality LUT of the image is applied.
    virtual bool appliesModalityLut() const { return false; }
};

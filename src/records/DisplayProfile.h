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
};

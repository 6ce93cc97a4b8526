#pragma once

#include <string>

class LogWriter;
class StillImageProfileSet;

/// The site's sub-series settings as the split of a study's series reads them; the display
/// profiles' settings object implements it.
class SubseriesRules {
public:
    /// The video profile a study's modality and AE title select.
    struct VideoProfile {
        std::string name;
        int splitMovieMethod = 0;
    };

    virtual ~SubseriesRules() = default;
    /// No still-image or mammography splitting.
    virtual bool isSubseriesDisabled() const = 0;
    /// Video studies stay as delivered.
    virtual bool isMovieSplitDisabled() const = 0;
    /// Mammography images are paired.
    virtual bool combinesMammography() const = 0;
    /// The pairing partner is searched from the end of the pool.
    virtual bool usesNewer() const = 0;
    /// The mammography pool is sorted before pairing.
    virtual bool sortsViewPosition() const = 0;
    /// Mammography images are split one per SOP instance when not combined.
    virtual bool splitsMammographyBySopInstance() const = 0;
    /// The exact key, else the modality with an empty AE title, else the default profile.
    virtual VideoProfile findVideoProfile(const std::string& modality, const std::string& aeTitle) const = 0;
    virtual const StillImageProfileSet& getStillImageProfiles() const = 0;
    /// Receives the trace lines; may be null.
    virtual LogWriter* getLogWriter() const = 0;
};

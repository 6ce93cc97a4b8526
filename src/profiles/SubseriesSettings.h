#pragma once

#include <string>
#include <vector>

#include "profiles/SystemProfile.h"
#include "records/study/SubseriesRules.h"

class IniFile;
class LogWriter;

/// The site's sub-series rules from the common settings: global switches, the mammography
/// options and the profiles. Start-up loads it once and hands it to every split.
class SubseriesSettings : public SubseriesRules {
public:
    /// Reads the switches, converts legacy keys into still-image profiles when the store has
    /// none (the store is changed in memory only), then reads the profiles.
    void load(IniFile& settings);
    /// Sets the trace writer; listed keys that can never match are reported to it once.
    void setLogWriter(LogWriter* log);

    bool isSubseriesDisabled() const override { return m_disableSubseries; }
    bool isMovieSplitDisabled() const override { return m_disableMovieSplit; }
    bool combinesMammography() const override { return m_combineMammography; }
    bool usesNewer() const override { return m_useNewer; }
    bool sortsViewPosition() const override { return m_sortViewPosition; }
    bool splitsMammographyBySopInstance() const override { return m_mammographyBySopInstance; }
    VideoProfile findVideoProfile(const std::string& modality, const std::string& aeTitle) const override;
    const StillImageProfileSet& getStillImageProfiles() const override {
        return m_profiles.getStillImageProfiles();
    }
    LogWriter* getLogWriter() const override { return m_profiles.getLogWriter(); }

    const std::vector<std::string>& getMovieModalities() const { return m_movieModalities; }
    SystemProfile& getProfiles() { return m_profiles; }
    const SystemProfile& getProfiles() const { return m_profiles; }

private:
    void reportBarredKeys();

    bool m_disableSubseries = false;
    bool m_disableMovieSplit = false;
    std::vector<std::string> m_movieModalities{"US", "XA"};
    bool m_combineMammography = true;
    bool m_useNewer = false;
    bool m_sortViewPosition = false;
    bool m_mammographyBySopInstance = false;
    SystemProfile m_profiles;
    bool m_barredKeysReported = false;
};

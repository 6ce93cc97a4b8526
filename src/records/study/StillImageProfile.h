#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

class IniFile;
class SeriesInfo;

namespace FOR_SUBSERIES_STILLIMAGE {

/// The rule of a still-image profile, or the values of a series it is matched against: seven
/// texts (0 modality, 1 body part, 2 device name, 3 AE title as received, 4 protocol name,
/// 5 institution as shown, 6 series description) and two flags.
class KeyData {
public:
    static constexpr int kKeyCount = 7;
    /// The settings keys of the seven texts, in order.
    static const std::array<const char*, kKeyCount> kKeyNames;

    KeyData() = default;
    KeyData(bool secondary, bool exact) : m_secondary(secondary), m_exact(exact) {}
    virtual ~KeyData() = default;
    KeyData(const KeyData&) = default;
    KeyData& operator=(const KeyData&) = default;

    void assign(const KeyData& other) { *this = other; }

    /// Whether every rule text has an alternative ("|" between them) contained in the data's
    /// text; an empty rule, and "*" as modality rule, match anything.
    static bool matchesContaining(const KeyData& rule, const KeyData& data);
    /// The same with alternatives that must equal the data's text.
    static bool matchesExactly(const KeyData& rule, const KeyData& data);
    /// The form the rule's exact flag chooses.
    bool matches(const KeyData& data) const;

    std::array<std::string, kKeyCount> keys;
    /// In a rule: meant for series holding a Secondary Capture image; in data: the series
    /// holds one.
    bool m_secondary = false;
    /// In a rule: alternatives must equal the value.
    bool m_exact = false;
};

/// One still-image profile: its rule and how it splits a series.
class ProfileDataForStillImage {
public:
    ProfileDataForStillImage() = default;
    virtual ~ProfileDataForStillImage() = default;
    ProfileDataForStillImage(const ProfileDataForStillImage&) = delete;
    ProfileDataForStillImage& operator=(const ProfileDataForStillImage&) = delete;

    /// "PROFILE_STILLIMAGE:DEFAULT" for index 0, else "PROFILE_STILLIMAGE:<index>".
    void setSectionName(int index);
    const std::string& getSectionName() const { return m_sectionName; }
    /// Reads the profile of that index; a profile holding a key record is read only once,
    /// later loads change only its section name.
    void load(const IniFile& settings, int index);
    /// Writes every key of the profile into the section of that index.
    void save(IniFile& settings, int index);
    /// Creates the key record when there is none and copies the given one into it.
    void setKeyData(const KeyData& key);
    const KeyData* getKeyData() const { return m_keyData.get(); }

    bool m_enable = false;
    int m_subseriesKey = 0;
    double m_positionRange = 0.0;
    bool m_keepOnAngleChange = false;
    double m_angleAccuracy = 0.0;
    bool m_splitScout = false;
    bool m_vendorGrouping = false;
    bool m_dynamicSplit = false;

private:
    std::string m_sectionName;
    std::unique_ptr<KeyData> m_keyData;
};

} // namespace FOR_SUBSERIES_STILLIMAGE

/// The still-image profiles of the sub-series settings: a default profile that always exists
/// and the numbered profiles in section order.
class StillImageProfileSet {
public:
    using Profile = FOR_SUBSERIES_STILLIMAGE::ProfileDataForStillImage;

    StillImageProfileSet();
    /// Reads the default profile (once) and the numbered profiles [PROFILE_STILLIMAGE] "TOTAL".
    void load(const IniFile& settings);

    Profile& getDefault() { return *m_default; }
    const Profile& getDefault() const { return *m_default; }
    const std::vector<std::unique_ptr<Profile>>& getProfiles() const { return m_profiles; }
    void addProfile(std::unique_ptr<Profile> profile) { m_profiles.push_back(std::move(profile)); }

private:
    std::unique_ptr<Profile> m_default;
    std::vector<std::unique_ptr<Profile>> m_profiles;
};

namespace FOR_SUBSERIES_STILLIMAGE {
/// The profile of the set that a series takes: first a secondary-capture rule for a series
/// holding such an image, then the first other matching rule, else the default. Null for a
/// series without a study.
const ProfileDataForStillImage* selectProfile(const StillImageProfileSet& set, const SeriesInfo& series);
} // namespace FOR_SUBSERIES_STILLIMAGE

// Reading and writing the still-image profiles of the common settings.
#include <algorithm>
#include <vector>

#include "core/settings/IniFile.h"
#include "records/study/StillImageProfile.h"

namespace FOR_SUBSERIES_STILLIMAGE {

// Each still-image profile lives in its own numbered section of the settings, and load and save
// translate between that section and the members under the same key names, so a key added to one
// belongs in the other too. The set's load reads the default with index 0, then the numbered
// profiles from 1 upwards, in order. How many it makes depends on TOTAL and on the highest section
// number found by a scan of the section names.
void ProfileDataForStillImage::load(const IniFile& settings, int index) {
    setSectionName(index);
    // The key data doubles as the mark of a loaded profile: once it is there, a further load only
    // sets the section name and keeps the values already held.
    if (m_keyData)
        return;
    const std::string& section = m_sectionName;
    auto key = std::make_unique<KeyData>(settings.getBool(section, "SECONDARY", false),
                                         settings.getBool(section, "EXACT_SUBKEY", false));
    for (int i = 0; i < KeyData::kKeyCount; ++i)
        key->keys[static_cast<std::size_t>(i)] =
            settings.getString(section, KeyData::kKeyNames[static_cast<std::size_t>(i)], "");
    // Stored only after the flags and all the keys have been read, so an exception while they are
    // read leaves the profile marked as not loaded.
    m_keyData = std::move(key);
    m_enable = settings.getBool(section, "ENABLE_SUBSERIES", false);
    m_subseriesKey = settings.getInt(section, "SUBSERIES_KEY", 0);
    m_positionRange = settings.getDouble(section, "NOSUBSERIES_DIFFRANGE_IMAGEPOSITION", 0.0);
    m_keepOnAngleChange = settings.getBool(section, "DONT_SUBSERIES_DIFFANGLE", false);
    m_angleAccuracy = settings.getDouble(section, "DONT_SUBSERIES_DIFFANGLE_ACCID", 0.1);
    m_splitScout = settings.getBool(section, "SUBSERIES_SPLITSCOUT", false);
    m_vendorGrouping = settings.getBool(section, "TOSHIBA", false);
    m_dynamicSplit = settings.getBool(section, "DYNAMICSPLIT", false);
}

void ProfileDataForStillImage::save(IniFile& settings, int index) {
    setSectionName(index);
    const std::string& section = m_sectionName;
    const KeyData empty;
    // A profile without key data writes the values of a default-constructed KeyData, so the
    // section still receives each key. The reference binds to one of the two objects without a
    // copy.
    const KeyData& key = m_keyData ? *m_keyData : empty;
    for (int i = 0; i < KeyData::kKeyCount; ++i)
        settings.setString(section, KeyData::kKeyNames[static_cast<std::size_t>(i)],
                           key.keys[static_cast<std::size_t>(i)]);
    settings.setBool(section, "SECONDARY", key.m_secondary);
    settings.setBool(section, "EXACT_SUBKEY", key.m_exact);
    settings.setBool(section, "ENABLE_SUBSERIES", m_enable);
    settings.setBool(section, "DONT_SUBSERIES_DIFFANGLE", m_keepOnAngleChange);
    settings.setBool(section, "SUBSERIES_SPLITSCOUT", m_splitScout);
    settings.setBool(section, "TOSHIBA", m_vendorGrouping);
    settings.setBool(section, "DYNAMICSPLIT", m_dynamicSplit);
    settings.setInt(section, "SUBSERIES_KEY", m_subseriesKey);
    settings.setDouble(section, "NOSUBSERIES_DIFFRANGE_IMAGEPOSITION", m_positionRange);
    settings.setDouble(section, "DONT_SUBSERIES_DIFFANGLE_ACCID", m_angleAccuracy);
}

} // namespace FOR_SUBSERIES_STILLIMAGE

namespace {

/// The highest n of the [PROFILE_STILLIMAGE:n] sections present.
int highestProfileSection(const IniFile& settings) {
    std::vector<std::string> names;
    settings.getSectionNames(names, "PROFILE_STILLIMAGE:");
    int highest = 0;
    for (const std::string& name : names) {
        const std::string number = name.substr(std::string("PROFILE_STILLIMAGE:").size());
        // Nine digits at most keep std::stoi within the range of int. "PROFILE_STILLIMAGE:12"
        // counts as 12, while an empty, longer or non-numeric ending is skipped; with no usable
        // section the result stays 0.
        if (!number.empty() && number.size() < 10 &&
            number.find_first_not_of("0123456789") == std::string::npos)
            highest = std::max(highest, std::stoi(number));
    }
    return highest;
}

} // namespace

void StillImageProfileSet::load(const IniFile& settings) {
    m_profiles.clear();
    m_default->load(settings, 0);
    const int total = settings.getInt("PROFILE_STILLIMAGE", "TOTAL", 0);
    // A profile read from a missing section matches every series that reaches it, so past the
    // last section one such profile decides and further ones could never be chosen: a TOTAL far
    // beyond the sections does not make millions of them.
    const int last = std::min(total, highestProfileSection(settings) + 1);
    // With TOTAL 1000 and 3 as the highest section, i runs from 1 to 4; with TOTAL 2 it stops at
    // 2. A TOTAL of 0 or below adds no profile and leaves just the default.
    for (int i = 1; i <= last; ++i) {
        auto profile = std::make_unique<Profile>();
        profile->load(settings, i);
        m_profiles.push_back(std::move(profile));
    }
}

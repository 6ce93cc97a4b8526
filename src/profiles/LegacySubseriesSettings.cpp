/*
 * Rebuilds one flat settings section as a numbered list of profiles in the same store. The old
 * keys are read into local values first, then one writer numbers and saves the profiles:
 * each-image modalities, the limit and exclusion rules, and last the modalities grouped by time or
 * position. Profile 0 stands outside that numbering and carries the old tuning. The total is
 * stored at the end, once the writer knows how many numbers it has handed out.
 */
#include "profiles/LegacySubseriesSettings.h"

#include <algorithm>
#include <memory>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "records/study/StillImageProfile.h"

namespace {

using FOR_SUBSERIES_STILLIMAGE::KeyData;
using FOR_SUBSERIES_STILLIMAGE::ProfileDataForStillImage;

const char* const kSection = "SUBSERIES";

/// The six values some written profiles carry over from the flat keys.
struct Tuning {
    bool dynamicSplit = false;
    bool keepOnAngleChange = false;
    double angleAccuracy = 0.0;
    bool splitScout = false;
    bool vendorGrouping = false;
    double positionRange = 0.0;
};

// An empty or absent key gives an empty list without calling the splitter, and the conversion
// relies on that: an empty list means "no modalities named".
std::vector<std::string> slashList(const IniFile& settings, const char* key) {
    std::vector<std::string> list;
    const std::string text = settings.getString(kSection, key, "");
    if (!text.empty())
        util::split(list, text, "/");
    return list;
}

// Takes its argument by value, so the caller's text stays as it was; "A/B" comes back as "A|B".
std::string barList(std::string text) {
    std::replace(text.begin(), text.end(), '/', '|');
    return text;
}

/// Writes the numbered or default profiles in order.
class ProfileWriter {
public:
    explicit ProfileWriter(IniFile& settings) : m_settings(settings) {}

    // Saves under an explicit index and leaves the running number alone, which is how profile 0
    // gets written without being counted.
    void write(int index, bool enable, int key, const KeyData& rule, const Tuning& tuning) {
        ProfileDataForStillImage profile;
        profile.setKeyData(rule);
        profile.m_enable = enable;
        profile.m_subseriesKey = key;
        profile.m_dynamicSplit = tuning.dynamicSplit;
        profile.m_keepOnAngleChange = tuning.keepOnAngleChange;
        profile.m_angleAccuracy = tuning.angleAccuracy;
        profile.m_splitScout = tuning.splitScout;
        profile.m_vendorGrouping = tuning.vendorGrouping;
        profile.m_positionRange = tuning.positionRange;
        profile.save(m_settings, index);
    }
    void next(bool enable, int key, const KeyData& rule, const Tuning& tuning) {
        write(m_next++, enable, key, rule, tuning);
    }
    void nextForModality(int key, const std::string& modality, const Tuning& tuning) {
        KeyData rule;
        rule.keys[0] = modality;
        next(true, key, rule, tuning);
    }
    // The counter starts at 1 and points at the next free number, so after three profiles it is 4
    // and this gives 3.
    int written() const { return m_next - 1; }

private:
    IniFile& m_settings;
    int m_next = 1;
};

void setDefaultKey(IniFile& settings, int key) {
    settings.setInt("PROFILE_STILLIMAGE:DEFAULT", "SUBSERIES_KEY", key);
}

} // namespace

// Compares whole entries, case included; repeated entries all go, and the rest keep their order.
void removeListed(std::vector<std::string>& list, const std::vector<std::string>& other) {
    std::erase_if(list, [&other](const std::string& entry) {
        return std::find(other.begin(), other.end(), entry) != other.end();
    });
}

bool convertLegacySubseriesSettings(IniFile& settings) {
    // Nothing has been written at this point, so a refusal leaves the store untouched. Existing
    // profiles are never overwritten or mixed with converted ones.
    if (settings.getBool(kSection, "DISABLE_SUBSERIES", false) || settings.hasSection("PROFILE_STILLIMAGE"))
        return false;

    const bool usePosition = settings.getBool(kSection, "USE_IMAGEPOSITION", false);
    const bool useTime = settings.getBool(kSection, "USE_IMAGETIME", false);
    Tuning legacy;
    legacy.dynamicSplit = settings.getBool(kSection, "DYNAMICSPLIT", false);
    legacy.keepOnAngleChange = settings.getBool(kSection, "DONT_SUBSERIES_DIFFANGLE", false);
    // An absent key gives 0.1 here, not the 0.0 that an untouched Tuning holds.
    legacy.angleAccuracy = settings.getDouble(kSection, "DONT_SUBSERIES_DIFFANGLE_ACCID", 0.1);
    legacy.splitScout = settings.getBool(kSection, "SUBSERIES_SPLITSCOUT", false);
    legacy.vendorGrouping = settings.getBool(kSection, "TOSHIBA", true);
    legacy.positionRange = settings.getDouble(kSection, "NOSUBSERIES_DIFFRANGE_IMAGEPOSITION", 0.0);
    std::vector<std::string> timeModalities = slashList(settings, "IMAGETIME_MODALITY");
    std::vector<std::string> positionModalities = slashList(settings, "IMAGEPOSITION_MODALITY");
    const std::vector<std::string> eachImage = slashList(settings, "SUBSERIES_EACHIMAGE_MODALITY");
    const std::string limit = settings.getString(kSection, "LIMIT_SUBSERIES", "");
    const std::string exclude = settings.getString(kSection, "DONT_SUBSERIES", "");
    const bool excludeSecondary = settings.getBool(kSection, "DONT_SUBSERIES_SECONDARY", false);
    // Default tuning for the each-image and exclusion profiles, which do not take over the old
    // values.
    const Tuning none;

    ProfileWriter writer(settings);
    writer.write(0, true, 0, KeyData(), legacy);

    // "MG" becomes a mammography switch instead of a profile and uses up no number; other
    // modalities get a profile with key 3.
    for (const std::string& modality : eachImage) {
        if (modality == "MG")
            settings.setBool("MAMMOGRAPH", "SPLIT_BY_SOPINSTANCEUID", true);
        else
            writer.nextForModality(3, modality, none);
    }

    // The limit rule takes key 2 when time is on without its own modality list, else key 1 when
    // position is on without one, else 0. Time wins if both qualify. The lists are tested here as
    // read, before the overlaps are removed below.
    int limitKey = 0;
    if (timeModalities.empty() && useTime)
        limitKey = 2;
    else if (positionModalities.empty() && usePosition)
        limitKey = 1;
    if (!limit.empty()) {
        KeyData rule;
        rule.keys[0] = "*";
        rule.keys[4] = barList(limit);
        writer.next(true, limitKey, rule, legacy);
    }
    if (!exclude.empty()) {
        KeyData rule;
        rule.keys[0] = "*";
        rule.keys[4] = barList(exclude);
        writer.next(false, 0, rule, none);
    }
    if (excludeSecondary) {
        KeyData rule(true, false);
        rule.keys[0] = "*";
        writer.next(false, 0, rule, none);
    }

    const auto writeModalities = [&](const std::vector<std::string>& modalities, int key) {
        for (const std::string& modality : modalities)
            writer.nextForModality(key, modality, legacy);
    };
    // With one criterion in use, its modality list becomes profiles; without a list the criterion
    // becomes the default key instead.
    if (useTime && !usePosition) {
        if (!timeModalities.empty())
            writeModalities(timeModalities, 2);
        else
            setDefaultKey(settings, 2);
    } else if (usePosition && !useTime) {
        if (!positionModalities.empty())
            writeModalities(positionModalities, 1);
        else
            setDefaultKey(settings, 1);
    } else if (usePosition && useTime) {
        // With both criteria on, a modality may get one profile only, so each-image entries leave
        // both lists and time then wins over position. For example, each-image "US", time "US/CT"
        // and position "CT/MR" leave time with CT and position with MR. This must come before the
        // tests for empty lists.
        removeListed(timeModalities, eachImage);
        removeListed(positionModalities, eachImage);
        removeListed(positionModalities, timeModalities);
        if (timeModalities.empty()) {
            setDefaultKey(settings, 2);
        } else {
            writeModalities(timeModalities, 2);
            if (!positionModalities.empty())
                writeModalities(positionModalities, 1);
            else
                setDefaultKey(settings, 1);
        }
    }
    // Counts the numbered profiles without profile 0, so it has to follow the last write.
    settings.setInt("PROFILE_STILLIMAGE", "TOTAL", writer.written());
    return true;
}

/*
 * Global switches, mammography options and profiles are read from one settings store in a fixed
 * order. Legacy keys are converted before the still-image profiles are read, because the
 * conversion may add the very sections that read needs. Warnings about barred keys need both a
 * loaded list and a log writer, so load and setLogWriter each try to report them.
 */
#include "profiles/SubseriesSettings.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "profiles/LegacySubseriesSettings.h"

void SubseriesSettings::load(IniFile& settings) {
    m_disableSubseries = settings.getBool("SUBSERIES", "DISABLE_SUBSERIES", false);
    convertLegacySubseriesSettings(settings);
    util::split(m_movieModalities, settings.getString("MODALITY", "MOVIE", "US/XA"), "/");
    m_combineMammography = settings.getBool("MAMMOGRAPH", "COMBINE", true);
    m_useNewer = settings.getBool("MAMMOGRAPH", "USENEWER", false);
    m_sortViewPosition = settings.getBool("MAMMOGRAPH", "SORTVIEWPOSITION", false);
    m_mammographyBySopInstance = settings.getBool("MAMMOGRAPH", "SPLIT_BY_SOPINSTANCEUID", false);
    m_disableMovieSplit = settings.getBool("SUBSERIES", "DISABLE_SUBSERIES_MOVIE", false);
    m_profiles.getStillImageProfiles().load(settings);
    m_profiles.load(settings);
    // A new load may bring another list, so its barred keys are reported afresh.
    m_barredKeysReported = false;
    reportBarredKeys();
}

void SubseriesSettings::setLogWriter(LogWriter* log) {
    m_profiles.setLogWriter(log);
    reportBarredKeys();
}

void SubseriesSettings::reportBarredKeys() {
    LogWriter* log = m_profiles.getLogWriter();
    // Without a writer the flag stays unset, so the report is made up for when setLogWriter
    // supplies one.
    if (!log || m_barredKeysReported)
        return;
    m_barredKeysReported = true;
    for (const std::string& key : m_profiles.getBarredKeys())
        log->write(LOG_WARNING, "[PROFILE] LIST item \"" + key +
                                    "\" names its AE titles with \"|\"; an AE title is compared whole, "
                                    "so no study selects this profile");
}

SubseriesRules::VideoProfile SubseriesSettings::findVideoProfile(const std::string& modality,
                                                                 const std::string& aeTitle) const {
    // The result can be used unchecked, since the search ends at the default profile.
    const SystemProfile::Profile* profile = m_profiles.findProfile(SystemProfile::Key(modality, aeTitle));
    return {profile->name, profile->subseries.splitMovieMethod};
}

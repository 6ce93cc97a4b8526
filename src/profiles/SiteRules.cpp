/*
 * Keeps the site's text maps and movie lists in one shared object and answers the record classes'
 * questions from them. Each loader replaces its own map or lists from the settings and then
 * installs the object as the rules in force. Lookups return the received text when no entry
 * matches, and the mammography questions go on to MammographySettings. The free functions at the
 * end work on the shared object, so callers need not fetch it.
 */
#include "profiles/SiteRules.h"

#include <algorithm>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "profiles/MammographySettings.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"

namespace {

std::vector<std::string> commaList(const IniFile& settings, const char* key, const char* def) {
    std::vector<std::string> list;
    util::split(list, settings.getString("MOVIE", key, def), ",");
    return list;
}

/// The entry itself or "*" is listed.
bool listed(const std::vector<std::string>& list, const std::string& value) {
    // The comparison is exact, case included. A "*" entry matches any value, even an empty one.
    return std::any_of(list.begin(), list.end(),
                       [&value](const std::string& entry) { return entry == value || entry == "*"; });
}

// The result views either the map's text or the caller's own, so it must not outlive the argument
// or a reload of the map. The lookup is done once: a mapped text is not mapped again.
std::string_view mapped(const std::map<std::string, std::string, std::less<>>& map, std::string_view text) {
    const auto found = map.find(text);
    return found == map.end() ? text : std::string_view(found->second);
}

} // namespace

// These modality defaults repeat those in loadMovieSettings, so the rules answer alike before
// loading and when the keys are absent; keep both in step.
SiteRules::SiteRules() : m_movieModalities{"XA", "US", "ES"}, m_fullSizeModalities{"XA", "US"} {}

SiteRules& SiteRules::instance() {
    // Made on the first call. Construction alone does not install the rules; a loader or
    // putInForce does that.
    static SiteRules rules;
    return rules;
}

void SiteRules::putInForce() {
    // One object serves both interfaces. Each loader calls this again, which passes the same
    // pointer.
    ImageClassRules::install(this);
    StudySiteMaps::install(this);
}

void SiteRules::loadMap(const IniFile& settings, const char* section, TextMap& map) {
    // Entries from an earlier load go first, so a key removed from the settings is no longer
    // mapped.
    map.clear();
    std::vector<std::string> keys;
    settings.getKeyNames(keys, section, "");
    for (const std::string& key : keys)
        map[key] = settings.getString(section, key, "");
    putInForce();
}

void SiteRules::loadAEMap(const IniFile& settings) {
    loadMap(settings, "AE_MAP", m_aeMap);
}

void SiteRules::loadInstitutionMap(const IniFile& settings) {
    loadMap(settings, "INSTITUTION_MAP", m_institutionMap);
}

// All four lists are replaced together, each from its own key or the default given here. The two
// full-size lists are not used by the movie tests below; they are only handed out by their
// getters.
void SiteRules::loadMovieSettings(const IniFile& settings) {
    m_movieSopClasses = commaList(settings, "SOPClassUID", "");
    m_movieModalities = commaList(settings, "Modality", "XA,US,ES");
    m_fullSizeModalities = commaList(settings, "FullSizeModality", "XA,US");
    m_fullSizeExclusionAE = commaList(settings, "FullSizeExclusionAE", "");
    putInForce();
}

std::string_view SiteRules::mapAETitle(std::string_view aeTitle) const {
    return mapped(m_aeMap, aeTitle);
}

std::string_view SiteRules::mapInstitutionName(std::string_view name) const {
    return mapped(m_institutionMap, name);
}

// Both lists must let the image through, and an empty list sets no limit. With modalities XA, US,
// ES and no SOP classes, a US image passes and a CT image fails.
bool SiteRules::isMovieImage(const ImageInfo& image) const {
    if (!m_movieModalities.empty() &&
        !listed(m_movieModalities, image.getAttribute(ImageAttribute::Modality)))
        return false;
    return m_movieSopClasses.empty() ||
           listed(m_movieSopClasses, image.getAttribute(ImageAttribute::SopClassUid));
}

// This and the next three calls depend on MammographySettings alone, not on anything loaded here.
bool SiteRules::isMammographyImage(const ImageInfo& image) const {
    return MammographySettings::instance().isMammographyImage(image);
}

bool SiteRules::isCRMammographyImage(const ImageInfo& image) const {
    return MammographySettings::instance().isCRMammographyImage(image);
}

bool SiteRules::isTomosynthesisImage(const ImageInfo& image) const {
    return MammographySettings::instance().isTomosynthesisImage(image);
}

std::unique_ptr<MammoParam> SiteRules::createMammoParam(ImageInfo& image) const {
    return MammographySettings::instance().createMammoParam(image);
}

// Judges by the received modality only; unlike the image test, the SOP class list plays no part.
bool SiteRules::isMovieSeries(const SeriesInfo& series) const {
    return m_movieModalities.empty() ||
           listed(m_movieModalities, series.getValue(SeriesColumn::ModalityReceived).str());
}

void loadAEMap(const IniFile& settings) {
    SiteRules::instance().loadAEMap(settings);
}

void loadInstitutionMap(const IniFile& settings) {
    SiteRules::instance().loadInstitutionMap(settings);
}

void loadMovieSettings(const IniFile& settings) {
    SiteRules::instance().loadMovieSettings(settings);
}

// Returns a string of its own, so the result stays valid after the argument is gone or the map is
// reloaded.
std::string mapAETitle(const std::string& aeTitle) {
    return std::string(SiteRules::instance().mapAETitle(aeTitle));
}

std::string mapInstitutionName(const std::string& name) {
    return std::string(SiteRules::instance().mapInstitutionName(name));
}

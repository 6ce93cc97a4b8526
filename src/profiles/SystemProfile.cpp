/*
 * The profile list is parsed into keys of a name and an optional value, each leading to a settings
 * section with its split method. A lookup goes from the exact key to the bare name and then to the
 * default. Loading empties the map first, so pointers from findProfile hold only until the next
 * load.
 */
#include "profiles/SystemProfile.h"

#include <boost/regex.hpp>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"

namespace {

// Every byte of a multi-byte UTF-8 character lies above 0x7F, so matching the bytes gives the
// groups that matching the characters would: "|" and the name's ASCII set are never part of one.
const boost::regex& keyPattern() {
    // "CT:A|B" gives the groups "CT" and "A|B", and "CT" alone leaves the second unmatched. "CT:",
    // "CT:A||B" and "ct" do not match.
    static const boost::regex pattern("^([A-Z0-9 _]+)(?::([^\\|]+(?:\\|[^\\|]+)*)){0,1}$",
                                      boost::regex::perl);
    return pattern;
}

} // namespace

bool SystemProfile::Key::parse(const std::string& text) {
    if (text.empty())
        return false;
    boost::smatch groups;
    if (!boost::regex_match(text, groups, keyPattern()))
        return false;
    name = groups[1].str();
    // Emptied when the text has no value, so a key used before does not keep its old one.
    value = groups[2].matched ? groups[2].str() : std::string();
    return true;
}

std::string SystemProfile::Key::toString() const {
    return value.empty() ? name : name + ":" + value;
}

void SystemProfile::Subseries::load(const IniFile& settings, const std::string& keyText) {
    splitMovieMethod = settings.getInt("PROFILE:" + keyText + ":SUBSERIES", "SPLITMOVIEMETHOD", 0);
}

SystemProfile::SystemProfile() {
    m_default.name = util::getMessage(msg::kDefault);
}

void SystemProfile::load(const IniFile& settings) {
    m_profiles.clear();
    m_barredKeys.clear();
    m_default.subseries.splitMovieMethod = 0;
    std::vector<std::string> items;
    const std::string list = settings.getString("PROFILE", "LIST", "");
    if (!list.empty())
        util::split(items, list, ",");
    for (const std::string& item : items) {
        Key key;
        if (item.empty() || !key.parse(item))
            continue;
        // An item listed twice lands on the same entry and reads the same section again.
        Profile& profile = m_profiles[key];
        profile.name = key.toString();
        profile.subseries.load(settings, item);
        if (key.value.find('|') != std::string::npos)
            m_barredKeys.push_back(item);
    }
    m_default.subseries.load(settings, "DEFAULT");
}

const SystemProfile::Profile* SystemProfile::findProfile(const Key& key) const {
    if (const auto found = m_profiles.find(key); found != m_profiles.end())
        return &found->second;
    // For "CT" with title "A", "CT:A" is tried first, then "CT".
    if (const auto found = m_profiles.find(Key(key.name, "")); found != m_profiles.end())
        return &found->second;
    return &m_default;
}

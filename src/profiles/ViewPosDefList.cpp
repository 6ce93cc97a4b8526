/*
 * Builds one view table per configured manufacturer key and picks the closest one for a
 * manufacturer and its software versions. The default table sits at index 0, where load puts it
 * and find expects it.
 */
#include "profiles/ViewPosDefList.h"

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"

void ViewPosDefList::load(const IniFile& settings) {
    // Reloading destroys the old entries, so pointers that find returned earlier are no longer
    // valid.
    m_entries.clear();
    std::vector<std::string> names{""};
    std::vector<std::string> configured;
    util::split(configured, settings.getString("MAMMOGRAPH", "MANUFACTURE", ""), ",");
    names.insert(names.end(), configured.begin(), configured.end());
    for (const std::string& name : names) {
        auto entry = std::make_unique<ViewPosManufacture>(name);
        entry->load(settings);
        m_entries.push_back(std::move(entry));
    }
}

const ViewPosManufacture* ViewPosDefList::find(const std::string& manufacturer,
                                               const std::string& softwareVersions) const {
    if (m_entries.empty())
        return nullptr;
    const std::string key = manufacturer + "-" + softwareVersions;
    const ViewPosManufacture* makerEntry = nullptr;
    for (std::size_t i = 1; i < m_entries.size(); ++i) {
        if (m_entries[i]->name == key)
            return m_entries[i].get();
        // The scan goes on after this match, since the more exact "manufacturer-versions" entry
        // may still follow.
        if (m_entries[i]->name == manufacturer)
            makerEntry = m_entries[i].get();
    }
    return makerEntry ? makerEntry : m_entries.front().get();
}

/*
 * Builds, copies and compares an owned list of overlay entries; each sits behind its own pointer,
 * so a reference from add stays valid while the list grows.
 */
#include "profiles/OverlayList.h"

OverlayList::OverlayList(int defaultEntries) : m_defaultEntries(defaultEntries) {
    for (int i = 0; i < defaultEntries; ++i)
        add();
}

OverlayData& OverlayList::add() {
    m_entries.push_back(std::make_unique<OverlayData>());
    return *m_entries.back();
}

// Clearing first discards the constructor's default entries and ends references to them, so the
// other must be a different list. m_defaultEntries keeps its value and is not compared either.
void OverlayList::assign(const OverlayList& other) {
    m_entries.clear();
    for (const auto& entry : other.m_entries)
        add().copyFrom(*entry);
    flags = other.flags;
}

bool OverlayList::operator==(const OverlayList& other) const {
    if (m_entries.size() != other.m_entries.size() || flags != other.flags)
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!(*m_entries[i] == *other.m_entries[i]))
            return false;
    return true;
}

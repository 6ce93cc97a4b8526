#pragma once

#include <memory>
#include <vector>

#include "profiles/OverlayData.h"

/// An owned list of overlay entries with a flag word; built with a number of default entries.
class OverlayList {
public:
    explicit OverlayList(int defaultEntries);
    virtual ~OverlayList() = default;
    OverlayList(const OverlayList&) = delete;
    OverlayList& operator=(const OverlayList&) = delete;

    /// Replaces the entries by copies of the other's and takes its flag word.
    void assign(const OverlayList& other);
    bool operator==(const OverlayList& other) const;

    std::size_t size() const { return m_entries.size(); }
    OverlayData& at(std::size_t index) { return *m_entries.at(index); }
    const OverlayData& at(std::size_t index) const { return *m_entries.at(index); }
    OverlayData& add();
    int getDefaultEntries() const { return m_defaultEntries; }

    int flags = 0;

private:
    std::vector<std::unique_ptr<OverlayData>> m_entries;
    int m_defaultEntries;
};

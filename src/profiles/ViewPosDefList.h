#pragma once

#include <memory>
#include <string>
#include <vector>

#include "profiles/ViewPosManufacture.h"

class IniFile;

/// The manufacturers' view tables, the default entry first. Built once at start-up from the
/// common settings; the mammography parameters of images point into it.
class ViewPosDefList {
public:
    virtual ~ViewPosDefList() = default;

    /// Rebuilds the list: the default entry, then one entry per key of [MAMMOGRAPH] MANUFACTURE.
    void load(const IniFile& settings);
    /// The entry for the manufacturer and software versions: the first entry named
    /// "manufacturer-versions", else the last named "manufacturer", else the default entry;
    /// null for an empty list.
    const ViewPosManufacture* find(const std::string& manufacturer,
                                   const std::string& softwareVersions) const;
    const std::vector<std::unique_ptr<ViewPosManufacture>>& getEntries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<ViewPosManufacture>> m_entries;
};

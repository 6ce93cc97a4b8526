#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/SCPInfo.h"

class IniFile;

/// The DICOM peers of the settings: sections "FINDSCP" (search peers), "STORESCP" (store
/// destinations) and "DIMSE_SCP" (all options in one entry).
class SCPInfoList {
public:
    SCPInfoList() = default;
    virtual ~SCPInfoList() = default;

    /// Appends the peers of the three sections in that order; true when the list is not empty.
    /// Entries that can never work (a bad port, address or AE title) are skipped with a warning
    /// to the logger.
    bool load(const IniFile& ini, LogWriter* logger = nullptr);

    std::size_t size() const { return m_peers.size(); }
    SCPInfo* at(std::size_t index) const { return m_peers[index].get(); }
    void add(std::unique_ptr<SCPInfo> peer) { m_peers.push_back(std::move(peer)); }
    void insertFront(std::unique_ptr<SCPInfo> peer) { m_peers.insert(m_peers.begin(), std::move(peer)); }
    /// The peers with query set: the search targets.
    std::vector<SCPInfo*> searchPeers() const;

private:
    std::vector<std::unique_ptr<SCPInfo>> m_peers;
};

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mainframe/SearchKeys.h"

class KyApp;
class QIDOQueryCondition;
class QueryCondition;
class ZubRequester;

/// A DICOM peer (by name) or DICOMweb server (by QIDO label), and whether it takes queries.
struct QueryTarget {
    std::string name;
    bool query = false;

    /// Whether a search that asks this target can honour the extra keys: one that takes queries
    /// is asked by C-FIND or QIDO-RS, whose conditions have no extra keys; one that does not is
    /// never asked and stands in no key's way.
    bool takesExtraKeys() const { return !query; }
};

/// The sources of the application that a search may ask; absent ones are not searched.
struct SearchSources {
    bool hasLocalDb = false;
    ZubRequester* mainServer = nullptr;
    std::vector<ZubRequester*> subServers;               ///< in configuration order
    std::optional<std::vector<QueryTarget>> dicomPeers;  ///< the application's DICOM peer list
    std::optional<std::vector<QueryTarget>> qidoServers; ///< its DICOMweb server list
    /// Columns of the main image server's study table that older servers lack.
    bool serverHasRequestingPhysician = true;
    bool serverHasInstitutionName = true;

    /// The DICOM peers and DICOMweb servers named among the chosen ones (names joined by ",",
    /// as chosen; case counts), peers first. The local database and the image servers take
    /// every key and are left out.
    std::vector<const QueryTarget*> chosenTargets(const std::string& chosenPeers,
                                                  const std::string& chosenWebServers) const;
};

/// One search as the search bar asks it: the keys read once from its fields and what the bar
/// adds to them. Every source's query is written from this one value: the local database's
/// and each image server's WHERE text, the C-FIND condition and the QIDO-RS condition.
struct SearchRequest {
    SearchKeys keys;
    /// Extra keys are left out when a chosen peer cannot take them.
    bool extraKeysBlocked = false;
    /// The bar's hospital-ID prefix; empty: the settings' own.
    std::string hidTarget;
    /// The clauses a preset adds to the local and to the image servers' WHERE texts.
    std::string localExtra;
    std::string serverExtra;
    /// The application whose settings, rights and login the queries read; may be null.
    KyApp* app = nullptr;
    SearchSources sources;

    /// The local database's WHERE text; false (text empty) when a date is given under no
    /// known date kind.
    bool writeLocal(std::string& where) const;
    /// What the local database is asked with: its WHERE text and the preset's clause.
    std::string localQuery() const;
    /// An image server's WHERE text without the preset's clause; withPatientIds false leaves
    /// the patient-ID clause out. False (text empty) when a further server has no settings or
    /// the dates cannot be written.
    bool writeServer(ZubRequester* requester, bool withPatientIds, std::string& where) const;
    /// What an image server is asked with: its WHERE text and the preset's clause; false as
    /// writeServer.
    bool serverQuery(ZubRequester& requester, bool withPatientIds, std::string& where) const;
    /// The typed patient IDs, split at blanks.
    std::vector<std::string> patientIds() const;
    void writeDicom(QueryCondition& condition) const;
    void writeQido(QIDOQueryCondition& condition) const;
};

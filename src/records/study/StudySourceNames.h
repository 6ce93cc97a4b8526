#pragma once

#include <string>

class ZubRequester;
class LocalDB;
class SCPInfo;
class DicomWeb;

/// What the study records show of the places a study came from, answered by the libraries
/// that own those places: each installs its own entry at start-up. An entry not installed yet
/// answers the empty text.
struct StudySourceNames {
    /// The image server's display name.
    std::string (*requesterName)(const ZubRequester& requester) = nullptr;
    /// The local database's display name.
    std::string (*localDbName)(const LocalDB& db) = nullptr;
    /// A DICOM peer's name, the first field of its settings entry.
    std::string (*peerName)(const SCPInfo& peer) = nullptr;
    /// A DICOMweb server's QIDO label.
    std::string (*dicomWebLabel)(const DicomWeb& server) = nullptr;
    /// The comma-separated body-part group names of a decimal mask text.
    std::string (*bodyPartGroupNames)(const std::string& maskText) = nullptr;

    /// The process-wide entries; set at start-up, read afterwards.
    static StudySourceNames& instance();
};

#pragma once

#include <string>

namespace platform::ipc {
struct CopyData;
} // namespace platform::ipc

/// The record another program sends to find a study by its UID or accession number: four
/// fixed slots (study, series and SOP instance UID, accession number), then the text handed on
/// to the viewer. Every slot is read only inside the bytes that arrived.
struct UidSearchRecord {
    static UidSearchRecord read(const platform::ipc::CopyData& data);

    /// True when the record names a study the search may ask for: a study UID of digits and
    /// dots, or (without a study UID) an accession number.
    bool searchable() const;
    bool byUid() const { return !studyUid.empty(); }
    /// The conditions of the local database and of the image servers, the value quoted.
    std::string localWhere() const;
    std::string serverWhere() const;

    std::string studyUid, seriesUid, sopUid, accession, viewerText;
};

/// The zero-terminated text of a message's bytes.
std::string copyDataText(const platform::ipc::CopyData& data);

/// The study UID of a study row refresh (its second slot); empty when none came.
std::string refreshedStudyUid(const platform::ipc::CopyData& data);

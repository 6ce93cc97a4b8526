/*
 * Builds the C-FIND identifiers for one DICOM peer and runs the study, series and image queries
 * against it. For a study search the caller supplies the identifier, which setStudyReturnKeys can
 * fill with return keys, and the matches go to a result list. The follow-up query for one study
 * builds its own identifier, and the peer's queryLevel decides whether it asks for series or
 * images. Both end in runFind, which applies the peer's time-outs and turns the final status into
 * a bool.
 */
#include "net/SCPInfo.h"

#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "net/CFindSCUImage.h"
#include "net/CFindSCUSeries.h"
#include "net/CFindSCUStudy.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySourceNames.h"

namespace {

// The study-level return keys after (0008,0005) and the two modality keys.
constexpr DicomTag kStudyKeys[] = {
    tags::kStudyDate,
    tags::kStudyTime,
    tags::kAccessionNumber,
    tags::kRetrieveAETitle,
    tags::kManufacturer,
    tags::kInstitutionName,
    tags::kReferringPhysicianName,
    tags::kStationName,
    tags::kStudyDescription,
    tags::kInstitutionalDepartmentName,
    tags::kPerformingPhysicianName,
    tags::kNameOfPhysiciansReadingStudy,
    tags::kOperatorsName,
    tags::kManufacturerModelName,
    tags::kPatientName,
    tags::kPatientID,
    tags::kPatientBirthDate,
    tags::kPatientSex,
    tags::kOtherPatientIDs,
    tags::kPatientAge,
    tags::kPatientSize,
    tags::kPatientWeight,
    tags::kPatientComments,
    tags::kBodyPartExamined,
    tags::kSoftwareVersions,
    tags::kStudyInstanceUID,
    tags::kStudyID,
    tags::kNumberOfStudyRelatedSeries,
    tags::kNumberOfStudyRelatedInstances,
    tags::kRequestingPhysician,
    tags::kRequestingService,
};

// The keys of a series or image query of one study, all empty but modality and study UID.
constexpr DicomTag kSeriesKeys[] = {
    tags::kRetrieveAETitle,
    tags::kModalitiesInStudy,
    tags::kSeriesDescription,
    tags::kPatientName,
    tags::kPatientID,
    tags::kPatientBirthDate,
    tags::kPatientSex,
    tags::kPatientAge,
    tags::kPatientComments,
    tags::kBodyPartExamined,
    tags::kProtocolName,
    tags::kSeriesInstanceUID,
    tags::kStudyID,
    tags::kSeriesNumber,
    tags::kNumberOfStudyRelatedSeries,
    tags::kNumberOfStudyRelatedInstances,
};

// Added to kSeriesKeys for a series query only; an image query takes kImageKeys instead, which has
// its own slice thickness key.
constexpr DicomTag kSeriesLevelKeys[] = {tags::kSliceThickness, tags::kNumberOfSeriesRelatedInstances};

constexpr DicomTag kImageKeys[] = {
    tags::kSOPClassUID,        tags::kSOPInstanceUID,
    tags::kContentTime,        tags::kScanningSequence,
    tags::kScanOptions,        tags::kSliceThickness,
    tags::kRepetitionTime,     tags::kEchoTime,
    tags::kFlipAngle,          tags::kAcquisitionDeviceProcessingDescription,
    tags::kViewPosition,       tags::kInstanceNumber,
    tags::kPatientOrientation, tags::kImagePositionPatient,
    tags::kImageOrientation,   tags::kImageOrientationPatient,
    tags::kLaterality,         tags::kImageLaterality,
    tags::kSliceLocation,      tags::kImageComments,
};

// An empty value asks the peer to return the attribute without restricting the match. It replaces
// a value already set for the same key, so matching values belong after this call.
template <std::size_t N> void setEmpty(SFDicomFile& identifier, const DicomTag (&keys)[N]) {
    for (const DicomTag& key : keys)
        identifier.setString(key, std::string());
}

/// Runs one C-FIND user with the peer's time-outs; true when it ended with 0xF000.
bool runFind(CFindSCU& find, const SCPInfo& peer, std::uint32_t maxPduLength, bool dump) {
    // The answer time-out is set before run, which gets the other two as arguments. A run that
    // succeeds but ends with another status still counts as failure.
    find.setAnswerTimeoutMs(peer.answerTimeout);
    return find.run(0, maxPduLength, peer.connectTimeout, peer.findTimeout, dump, false) &&
           find.getStatus() == kDimseCompleted;
}

} // namespace

void SCPInfo::installSourceName() {
    StudySourceNames::instance().peerName = [](const SCPInfo& peer) { return peer.name; };
}

// Mode 0 asks for Modality only, mode 1 for ModalitiesInStudy only, and any other value for both.
// The character set is written here too, so call this before QueryCondition::setIdentifier, which
// reads it back.
void SCPInfo::setStudyReturnKeys(SFDicomFile& identifier) const {
    identifier.setString(tags::kSpecificCharacterSet, characterSet);
    if (modalityKeyMode != 1)
        identifier.setString(tags::kModality, std::string());
    if (modalityKeyMode != 0)
        identifier.setString(tags::kModalitiesInStudy, std::string());
    setEmpty(identifier, kStudyKeys);
}

bool SCPInfo::findStudy(StudyInfoList* results, SFDicomFile* identifier, LogWriter* logger,
                        const CTagDic* dictionary, const std::string& callingAE, std::uint32_t maxPduLength,
                        bool dump) {
    // A peer without an AE title cannot be addressed, so no query is started.
    if (aeTitle.empty())
        return false;
    // Makes sure the function that names a peer is in place before results that refer to this peer
    // arrive; repeating it on each search merely sets the same function again.
    installSourceName();
    CFindSCUStudy find(logger, dictionary, identifier, callingAE, aeTitle, host, port, results, this);
    return runFind(find, *this, maxPduLength, dump);
}

bool SCPInfo::findSeries(StudyInfo* study, LogWriter* logger, const CTagDic* dictionary,
                         const std::string& callingAE, std::uint32_t maxPduLength, bool dump) {
    // Any other level means there is nothing to ask below the study, which counts as success. This
    // is tested first, so even a null study returns true here.
    if (queryLevel != 1 && queryLevel != 2)
        return true;
    if (!study || aeTitle.empty())
        return false;
    SFDicomFile identifier(dictionary);
    // The common keys go in empty; modality and study UID are not among them and follow with the
    // values of this study, which limit the query to it.
    setEmpty(identifier, kSeriesKeys);
    identifier.setString(tags::kModality, study->getValue(StudyColumn::ModalityReceived).str());
    identifier.setString(tags::kStudyInstanceUID, study->getValue(StudyColumn::StudyIuid).str());
    if (queryLevel == 1) {
        setEmpty(identifier, kSeriesLevelKeys);
        CFindSCUSeries find(logger, dictionary, &identifier, callingAE, aeTitle, host, port, study);
        return runFind(find, *this, maxPduLength, dump);
    }
    // Reached only with queryLevel 2, as the first check lets just 1 and 2 through and 1 has
    // returned above.
    setEmpty(identifier, kImageKeys);
    CFindSCUImage find(logger, dictionary, &identifier, callingAE, aeTitle, host, port, study);
    return runFind(find, *this, maxPduLength, dump);
}

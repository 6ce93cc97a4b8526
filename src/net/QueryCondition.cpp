/*
 * Writes the user's search condition into a C-FIND identifier. The identifier must already carry
 * its Specific Character Set, since that value decides how the patient ID, patient name and code
 * meaning are encoded. The two dates are merged into a single matching text.
 */
#include "net/QueryCondition.h"

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"

std::string QueryCondition::dateRangeText() const {
    return ConditionDate::rangeText(studyDateFrom, studyDateTo);
}

void QueryCondition::setIdentifier(SFDicomFile& identifier) const {
    const std::string charset = identifier.getTrimmedString(tags::kSpecificCharacterSet);
    const auto encoded = [&charset](const std::string& text) {
        return encodeDicomString(text, charset.c_str());
    };
    identifier.setString(tags::kStudyInstanceUID, studyInstanceUid);
    identifier.setString(tags::kAccessionNumber, accessionNumber);
    identifier.setString(tags::kPatientID, encoded(patientId));
    identifier.setString(tags::kPatientName, encoded(patientName));
    identifier.setString(tags::kPatientSex, patientSex);
    identifier.setString(tags::kStudyDate, dateRangeText());
    identifier.setString(tags::kModality, modality);
    identifier.setString(tags::kModalitiesInStudy, modality);
    // Without a concept code the sequence is not created at all, unlike the plain keys above,
    // which are written even when empty.
    if (!useConceptCode)
        return;
    SFElementSQ* sequence = identifier.createSequence(tags::kConceptNameCodeSequence);
    SFElementSet* item = sequence->addItem();
    item->setString(tags::kCodeValue, conceptCodeValue);
    item->setString(tags::kCodingSchemeDesignator, "DCM");
    item->setString(tags::kCodingSchemeVersion, std::string());
    item->setString(tags::kCodeMeaning, encoded(conceptCodeMeaning));
}

#include "net/QueryCondition.h"

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"

std::string QueryCondition::dateRangeText() const {
    return ConditionDate::rangeText(studyDateFrom, studyDateTo);
}

void QueryCondition::setIdentifier(SFDicomFile& identifier) const {
    const std::string charset = identifier.getTrimmedString(0x0008, 0x0005);
    const auto encoded = [&charset](const std::string& text) {
        return encodeDicomString(text, charset.c_str());
    };
    identifier.setString(0x0020, 0x000D, "UI", studyInstanceUid);
    identifier.setString(0x0008, 0x0050, "SH", accessionNumber);
    identifier.setString(0x0010, 0x0020, "LO", encoded(patientId));
    identifier.setString(0x0010, 0x0010, "PN", encoded(patientName));
    identifier.setString(0x0010, 0x0040, "CS", patientSex);
    identifier.setString(0x0008, 0x0020, "DA", dateRangeText());
    identifier.setString(0x0008, 0x0060, "CS", modality);
    identifier.setString(0x0008, 0x0061, "CS", modality);
    if (!useConceptCode)
        return;
    SFElementSQ* sequence = identifier.createSequence(0x0040, 0xA043);
    SFElementSet* item = sequence->addItem();
    item->setString(0x0008, 0x0100, "SH", conceptCodeValue);
    item->setString(0x0008, 0x0102, "SH", "DCM");
    item->setString(0x0008, 0x0103, "SH", std::string());
    item->setString(0x0008, 0x0104, "LO", encoded(conceptCodeMeaning));
}

#include "net/QueryCondition.h"

#include <cstdio>

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"

std::string ConditionDate::text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Dates carry no time of day here, so "less than half a second apart" is the same day.
std::string QueryCondition::dateRangeText() const {
    const bool from = studyDateFrom.isValid();
    const bool to = studyDateTo.isValid();
    if (from && to)
        return studyDateFrom.date == studyDateTo.date ? studyDateFrom.text()
                                                      : studyDateFrom.text() + "-" + studyDateTo.text();
    if (from)
        return studyDateFrom.text() + "-";
    if (to)
        return "-" + studyDateTo.text();
    return std::string();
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

/*
 * Copies the patient, study and device texts of a DICOM data set into the columns of a study
 * record. toStudyInfo drives the work: one DataSetText reader serves the whole pass and gives
 * either the stored text or the text converted through the data set's character set, depending on
 * the element. Two steps fill columns in groups: multi-valued physician names are spread over
 * neighbouring columns, and an INI file can name extra elements for the reserved columns. The
 * derived values are built once these columns are filled, and a study from a DICOM peer then gets
 * its retrieve title and counts.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "core/i18n/MultibyteCtrl.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "dicom/PrivateTags.h"
#include "dicom/Tags.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/internal/DataSetText.h"
#include "records/study/StudyInfo.h"

namespace {

using imagerec_internal::DataSetText;

/// A value split at "\", its parts stored into consecutive columns; further parts dropped and
/// columns without a part left alone.
void storeParts(StudyInfo& study, const std::string& text, StudyColumn first, int count) {
    std::vector<std::string> parts;
    util::split(parts, text, "\\");
    // The target column is the number of the first one plus i, so the enumerators that follow it
    // in StudyColumn must stay consecutive. With a count of 2, "A\B\C" fills two columns with A
    // and B.
    for (int i = 0; i < count && i < static_cast<int>(parts.size()); ++i)
        study.setValue(static_cast<StudyColumn>(static_cast<int>(first) + i),
                       util::trimRight(parts[static_cast<std::size_t>(i)]));
}

/// The extra elements the local settings name for the reserved study columns.
void readReservedColumns(const DataSetText& reader, StudyInfo& study) {
    IniFileMap settings;
    // Without the settings file the reserved columns keep what they hold.
    if (!settings.load(util::getModuleFolder(nullptr, "KyCommon.ini").c_str()))
        return;
    const StudyColumn columns[] = {StudyColumn::Reserve1, StudyColumn::Reserve2, StudyColumn::Reserve3,
                                   StudyColumn::Reserve4, StudyColumn::Reserve5};
    for (int i = 0; i < 5; ++i) {
        // The keys count from 1 and the array from 0: RESERVE1 feeds Reserve1.
        const std::string value = settings.getValue("LOCALDB", "RESERVE" + std::to_string(i + 1), "");
        if (value.empty())
            continue;
        std::vector<std::string> parts;
        util::split(parts, value, ",");
        // Without both a group and an element no element is named.
        if (parts.size() < 2)
            continue;
        // Both numbers are hexadecimal, so "0010,0020" names group 0x0010, element 0x0020. strtol
        // gives 0 for a part without hex digits.
        const auto group = static_cast<std::uint16_t>(std::strtol(parts[0].c_str(), nullptr, 16));
        const auto element = static_cast<std::uint16_t>(std::strtol(parts[1].c_str(), nullptr, 16));
        // A named element is written even when its text comes out empty; a column without a
        // setting is left alone.
        study.setValue(columns[i], util::trim(reader.storedAt(group, element)));
    }
}

} // namespace

namespace ImageDicomConvUtil {

std::string storedText(const SFElementSet& dataSet, std::uint16_t group, std::uint16_t element) {
    return DataSetText(dataSet).storedAt(group, element);
}

void toStudyInfo(const SFElementSet& dataSet, StudyInfo& study) {
    const DataSetText reader(dataSet);
    study.setValue(StudyColumn::PatientId, reader.converted(tags::kPatientID));
    MultibyteCtrl plain;
    // The name is handed over unconverted together with a control to read it by. A data set
    // without a character set gets the local default control.
    MultibyteCtrl& names = reader.charset() ? const_cast<MultibyteCtrl&>(*reader.charset()) : plain;
    study.setPatientName(names, dataSet.getString(tags::kPatientName));
    study.setValue(StudyColumn::Sex, reader.stored(tags::kPatientSex));
    study.setValue(StudyColumn::BirthDateReceived, reader.stored(tags::kPatientBirthDate));
    study.setValue(StudyColumn::AgeReceived, reader.stored(tags::kPatientAge));
    study.setValue(StudyColumn::StudyIuid, reader.stored(tags::kStudyInstanceUID));

    study.setValue(StudyColumn::StudyDateReceived, reader.stored(tags::kStudyDate));
    study.setValue(StudyColumn::StudyTimeReceived, reader.paddedTime(tags::kStudyTime));
    std::string modality = reader.stored(tags::kModality);
    // Modality describes a series; a study-level answer carries Modalities in Study instead.
    if (modality.empty())
        modality = reader.stored(tags::kModalitiesInStudy);
    study.setValue(StudyColumn::ModalityReceived, modality);

    study.setValue(StudyColumn::AccessionNo, reader.stored(tags::kAccessionNumber));
    study.setValue(StudyColumn::StudyId, reader.stored(tags::kStudyID));
    study.setValue(StudyColumn::RequestingService, reader.converted(tags::kRequestingService));
    study.setValue(StudyColumn::RequestingPhysician, reader.converted(tags::kRequestingPhysician));
    // Converted before it is split: in some multi-byte character sets the second byte of a
    // character equals the code of "\", and splitting the raw bytes would cut that character in
    // two.
    storeParts(study, dataSet.getString(tags::kPerformingPhysicianName, reader.charset()),
               StudyColumn::PerformingPhysician1, 2);
    study.setValue(StudyColumn::ReferringPhysician, reader.converted(tags::kReferringPhysicianName));
    storeParts(study, reader.converted(tags::kNameOfPhysiciansReadingStudy), StudyColumn::ReadingPhysician1,
               7);

    readReservedColumns(reader, study);

    study.setValue(StudyColumn::Bui, reader.stored(tags::kBodyPartExamined));
    study.setValue(StudyColumn::DeviceName, reader.converted(tags::kManufacturerModelName));
    study.setValue(StudyColumn::HeightReceived, reader.stored(tags::kPatientSize));
    study.setValue(StudyColumn::WeightReceived, reader.stored(tags::kPatientWeight));
    study.setValue(StudyColumn::InstitutionNameReceived, reader.converted(tags::kInstitutionName));
    study.setValue(StudyColumn::Department, reader.converted(tags::kInstitutionalDepartmentName));
    study.setValue(StudyColumn::OtherId, reader.converted(tags::kOtherPatientIDs));
    study.setValue(StudyColumn::PatientComment, reader.converted(tags::kPatientComments));
    study.setValue(StudyColumn::StudyDescription, reader.converted(tags::kStudyDescription));
    study.setValue(StudyColumn::Manufacture, reader.converted(tags::kManufacturer));
    study.setValue(StudyColumn::SoftwareVersion, reader.converted(tags::kSoftwareVersions));
    study.setValue(StudyColumn::StationName, reader.stored(tags::kStationName));
    study.setValue(StudyColumn::OrderBodyPart, reader.converted(tags::kOrderBodyPart));

    // Has to follow the columns above, reserved ones included, and cannot draw on the peer columns
    // set below.
    study.buildDerivedValues();

    // For a study from another source these three columns keep their values.
    if (study.getSourceKind() == kSourceDicomPeer) {
        study.setValue(StudyColumn::AeTitleReceived, reader.stored(tags::kRetrieveAETitle));
        study.setValue(StudyColumn::SeriesCount, reader.stored(tags::kNumberOfStudyRelatedSeries));
        study.setValue(StudyColumn::ImageCount, reader.stored(tags::kNumberOfStudyRelatedInstances));
    }
}

} // namespace ImageDicomConvUtil

#include <cstdlib>
#include <string>
#include <vector>

#include "core/i18n/MultibyteCtrl.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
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
    for (int i = 0; i < count && i < static_cast<int>(parts.size()); ++i)
        study.setValue(static_cast<StudyColumn>(static_cast<int>(first) + i),
                       util::trimRight(parts[static_cast<std::size_t>(i)]));
}

/// The extra elements the local settings name for the reserved study columns.
void readReservedColumns(const DataSetText& reader, StudyInfo& study) {
    IniFileMap settings;
    if (!settings.load(util::getModuleFolder(nullptr, "KyCommon.ini").c_str()))
        return;
    const StudyColumn columns[] = {StudyColumn::Reserve1, StudyColumn::Reserve2, StudyColumn::Reserve3,
                                   StudyColumn::Reserve4, StudyColumn::Reserve5};
    for (int i = 0; i < 5; ++i) {
        const std::string value = settings.getValue("LOCALDB", "RESERVE" + std::to_string(i + 1), "");
        if (value.empty())
            continue;
        std::vector<std::string> parts;
        util::split(parts, value, ",");
        // Without both a group and an element no element is named.
        if (parts.size() < 2)
            continue;
        const auto group = static_cast<std::uint16_t>(std::strtol(parts[0].c_str(), nullptr, 16));
        const auto element = static_cast<std::uint16_t>(std::strtol(parts[1].c_str(), nullptr, 16));
        study.setValue(columns[i], util::trim(reader.set().getString(group, element)));
    }
}

} // namespace

namespace ImageDicomConvUtil {

void toStudyInfo(const SFElementSet& dataSet, StudyInfo& study) {
    const DataSetText reader(dataSet);
    study.setValue(StudyColumn::PatientId, reader.converted(0x0010, 0x0020));
    MultibyteCtrl plain;
    MultibyteCtrl& names = reader.charset() ? const_cast<MultibyteCtrl&>(*reader.charset()) : plain;
    study.setPatientName(names, dataSet.getString(0x0010, 0x0010));
    study.setValue(StudyColumn::Sex, reader.stored(0x0010, 0x0040));
    study.setValue(StudyColumn::BirthDateReceived, reader.stored(0x0010, 0x0030));
    study.setValue(StudyColumn::AgeReceived, reader.stored(0x0010, 0x1010));
    study.setValue(StudyColumn::StudyIuid, reader.stored(0x0020, 0x000D));

    study.setValue(StudyColumn::StudyDateReceived, reader.stored(0x0008, 0x0020));
    study.setValue(StudyColumn::StudyTimeReceived, reader.paddedTime(0x0008, 0x0030));
    std::string modality = reader.stored(0x0008, 0x0060);
    if (modality.empty())
        modality = reader.stored(0x0008, 0x0061);
    study.setValue(StudyColumn::ModalityReceived, modality);

    study.setValue(StudyColumn::AccessionNo, reader.stored(0x0008, 0x0050));
    study.setValue(StudyColumn::StudyId, reader.stored(0x0020, 0x0010));
    study.setValue(StudyColumn::RequestingService, reader.converted(0x0032, 0x1033));
    study.setValue(StudyColumn::RequestingPhysician, reader.converted(0x0032, 0x1032));
    storeParts(study, dataSet.getString(0x0008, 0x1050, reader.charset()), StudyColumn::PerformingPhysician1,
               2);
    study.setValue(StudyColumn::ReferringPhysician, reader.converted(0x0008, 0x0090));
    storeParts(study, reader.converted(0x0008, 0x1060), StudyColumn::ReadingPhysician1, 7);

    readReservedColumns(reader, study);

    study.setValue(StudyColumn::Bui, reader.stored(0x0018, 0x0015));
    study.setValue(StudyColumn::DeviceName, reader.converted(0x0008, 0x1090));
    study.setValue(StudyColumn::HeightReceived, reader.stored(0x0010, 0x1020));
    study.setValue(StudyColumn::WeightReceived, reader.stored(0x0010, 0x1030));
    study.setValue(StudyColumn::InstitutionNameReceived, reader.converted(0x0008, 0x0080));
    study.setValue(StudyColumn::Department, reader.converted(0x0008, 0x1040));
    study.setValue(StudyColumn::OtherId, reader.converted(0x0010, 0x1000));
    study.setValue(StudyColumn::PatientComment, reader.converted(0x0010, 0x4000));
    study.setValue(StudyColumn::StudyDescription, reader.converted(0x0008, 0x1030));
    study.setValue(StudyColumn::Manufacture, reader.converted(0x0008, 0x0070));
    study.setValue(StudyColumn::SoftwareVersion, reader.converted(0x0018, 0x1020));
    study.setValue(StudyColumn::StationName, reader.stored(0x0008, 0x1010));
    study.setValue(StudyColumn::OrderBodyPart, reader.converted(0x1234, 0x5678));

    study.buildDerivedValues();

    if (study.getSourceKind() == kSourceDicomPeer) {
        study.setValue(StudyColumn::AeTitleReceived, reader.stored(0x0008, 0x0054));
        study.setValue(StudyColumn::SeriesCount, reader.stored(0x0020, 0x1206));
        study.setValue(StudyColumn::ImageCount, reader.stored(0x0020, 0x1208));
    }
}

} // namespace ImageDicomConvUtil

// The walk over a media directory's records for the media start-up.

#include "shell/DicomDirReader.h"

#include <chrono>
#include <cstdlib>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordSeries.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "shell/MediaFileFinder.h"

namespace {

constexpr int kIndexLayout = 2;
constexpr int kSearchTimeStep = 3895;
constexpr int kExitTimeStep = 3898;
// DICOM puts the same character between the components of a multi-valued file ID, so joined
// prefixes read like one longer file ID.
constexpr char kFileIdSeparator = '\\';

using Clock = std::chrono::steady_clock;

// Based on the steady clock, so a change of the system time during the walk cannot distort the
// durations.
std::int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

/// A study column and the study record's element that fills it.
struct StudyColumnSource {
    StudyColumn column;
    DicomTag tag;
    // True for free text, which is read through the directory's character set; false passes a null
    // character set, for codes, numbers, dates and UIDs.
    bool converted;
};

// Each of these is copied straight from the study record. The patient ID, patient name and
// modality are missing here because buildStudy handles them separately.
const StudyColumnSource kStudySources[] = {
    {StudyColumn::Sex, tags::kPatientSex, false},
    {StudyColumn::BirthDateReceived, tags::kPatientBirthDate, false},
    {StudyColumn::AgeReceived, tags::kPatientAge, false},
    {StudyColumn::StudyIuid, tags::kStudyInstanceUID, false},
    {StudyColumn::StudyDateReceived, tags::kStudyDate, false},
    {StudyColumn::StudyTimeReceived, tags::kStudyTime, false},
    {StudyColumn::AccessionNo, tags::kAccessionNumber, false},
    {StudyColumn::StudyId, tags::kStudyID, false},
    {StudyColumn::RequestingService, tags::kRequestingService, true},
    {StudyColumn::RequestingPhysician, tags::kRequestingPhysician, true},
    {StudyColumn::DeviceName, tags::kManufacturerModelName, true},
    {StudyColumn::HeightReceived, tags::kPatientSize, false},
    {StudyColumn::WeightReceived, tags::kPatientWeight, false},
    {StudyColumn::InstitutionNameReceived, tags::kInstitutionName, true},
    {StudyColumn::Department, tags::kInstitutionalDepartmentName, true},
    {StudyColumn::OtherId, tags::kOtherPatientIDs, true},
    {StudyColumn::PatientComment, tags::kPatientComments, true},
    {StudyColumn::StudyDescription, tags::kStudyDescription, true},
    {StudyColumn::Manufacture, tags::kManufacturer, true},
    {StudyColumn::SoftwareVersion, tags::kSoftwareVersions, true},
    {StudyColumn::StationName, tags::kStationName, false},
    {StudyColumn::Bui, tags::kBodyPartExamined, false},
};

/// Which records an image attribute is looked for in, in order, until one gives a value.
enum Levels : unsigned { kImage = 1, kSeries = 2, kStudy = 4 };

struct ImageSource {
    ImageAttribute attribute;
    DicomTag tag;
    // A mask of Levels bits. Their order is tied to the levels array in writeImage: bit 0 is the
    // image record, bit 1 the series and bit 2 the study.
    unsigned levels;
    bool converted;
};

// Plain lookups only. Modality, the SOP UIDs, the orientation and the frame count need further
// fallbacks or parsing, which writeImage does after this table.
const ImageSource kImageSources[] = {
    {ImageAttribute::SeriesInstanceUid, tags::kSeriesInstanceUID, kImage | kSeries, false},
    {ImageAttribute::SeriesNumber, tags::kSeriesNumber, kImage | kSeries, false},
    {ImageAttribute::BodyPartExamined, tags::kBodyPartExamined, kImage | kSeries | kStudy, false},
    {ImageAttribute::ProtocolName, tags::kProtocolName, kImage | kSeries, true},
    {ImageAttribute::SeriesDescription, tags::kSeriesDescription, kImage | kSeries, true},
    {ImageAttribute::InstanceNumber, tags::kInstanceNumber, kImage, false},
    {ImageAttribute::ScanOptions, tags::kScanOptions, kImage, false},
    {ImageAttribute::SliceThickness, tags::kSliceThickness, kImage, false},
    {ImageAttribute::PatientOrientation, tags::kPatientOrientation, kImage, false},
    {ImageAttribute::ImagePosition, tags::kImagePositionPatient, kImage, false},
    {ImageAttribute::RepetitionTime, tags::kRepetitionTime, kImage, false},
    {ImageAttribute::EchoTime, tags::kEchoTime, kImage, false},
    {ImageAttribute::ScanningSequence, tags::kScanningSequence, kImage, false},
    {ImageAttribute::FlipAngle, tags::kFlipAngle, kImage, false},
    {ImageAttribute::SliceLocation, tags::kSliceLocation, kImage, false},
    {ImageAttribute::ImageTime, tags::kContentTime, kImage, false},
    {ImageAttribute::ImageComments, tags::kImageComments, kImage, true},
    {ImageAttribute::StudyDescription, tags::kStudyDescription, kImage, true},
};

/// The number of frames of an image record; 1 for 0, a negative number or no number.
int frameCount(const SFElementSet& record) {
    const std::string text = record.getTrimmedString(tags::kNumberOfFrames);
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    // The end pointer tells "no digits" from a real 0, though both give 1. Text after the digits
    // is ignored, so "12" and "12 x" both give 12, and a number beyond the int range counts as 1.
    return end == text.c_str() || count < 1 || count > 0x7fffffff ? 1 : static_cast<int>(count);
}

} // namespace

DicomDirReader::DicomDirReader(std::vector<std::string>& paths, IniFile& index, bool& incomplete,
                               LogWriter* logger)
    : m_paths(paths), m_index(index), m_incomplete(incomplete), m_logger(logger) {}

// Defined here, where MediaFileFinder and StudyInfo are complete types, as the deletion of the
// owned objects requires.
DicomDirReader::~DicomDirReader() = default;

// Walks the directory once, in record order, remembering the patient, study and series that the
// next image belongs to. It returns false only when the directory cannot be opened. True does not
// mean that the index is usable: the caller also has to look at the incomplete flag and, when it
// is set, use the path list instead.
bool DicomDirReader::read(const CTagDic* dictionary, const std::string& dicomDirPath,
                          const std::string& reportId) {
    const Clock::time_point entry = Clock::now();
    if (m_logger != nullptr) {
        m_logger->writeFormat(LOG_DEBUG, "open DICOMDIR: %s", dicomDirPath.c_str());
    }
    SFDicomFile file(dictionary);
    if (!file.open(m_logger, dicomDirPath, true, nullptr)) {
        return false;
    }
    m_file = &file;
    m_charset = file.getCharsetControl();
    // Declared at function level because m_charset may point to it during the whole walk.
    MultibyteCtrl plainText;
    // A null character set means "do not convert" in buildStudy and writeImage, so converted
    // values need a real object even when the file supplies none.
    if (m_charset == nullptr) {
        m_charset = &plainText;
    }
    m_folder = FileUtil::getFolder(dicomDirPath);
    m_finder = std::make_unique<MediaFileFinder>(m_folder);
    m_reportId = reportId;
    m_searchMs = 0;
    // Clears the prefixes, record pointers and current study, so that nothing from an earlier read
    // is taken for a parent of the first records.
    startPatient(nullptr, {});

    // A directory without a record sequence is one without records.
    if (const SFElementSQ* records = file.getSequence(tags::kDirectoryRecordSequence)) {
        // Parents are known only by position: a record belongs to the last PATIENT, STUDY and
        // SERIES before it. Records of other types are skipped and leave that state alone, as are
        // images without a file ID.
        for (int i = 0; i < records->getItemCount(); ++i) {
            const SFElementSet* record = records->getItemAt(i);
            const std::string fileId = record->getTrimmedString(tags::kReferencedFileID);
            const std::string type = record->getTrimmedString(tags::kDirectoryRecordType);
            if (type == "PATIENT") {
                startPatient(record, fileId);
            } else if (type == "STUDY") {
                startStudy(record, fileId);
            } else if (type == "SERIES") {
                // The current study stays, so all series of one study share a single index entry.
                m_seriesPrefix = fileId;
                m_series = record;
            } else if (type == "IMAGE" && !fileId.empty()) {
                readImage(*record, fileId);
            }
        }
    }
    // The walk's helpers end here; m_file and possibly m_charset point to locals of this function
    // and must not outlast it.
    m_currentStudy.reset();
    m_finder.reset();
    m_file = nullptr;
    m_charset = nullptr;
    if (m_logger != nullptr) {
        m_logger->writeFormat(LOG_DEBUG, " <<Duration time>> (%d) image path finding total time: %d",
                              kSearchTimeStep, static_cast<int>(m_searchMs));
        m_logger->writeFormat(LOG_DEBUG, " <<Duration time>> (%d) open DICOMDIR exit time == %d",
                              kExitTimeStep, static_cast<int>(millisecondsSince(entry)));
    }
    return true;
}

void DicomDirReader::startPatient(const SFElementSet* record, const std::string& fileId) {
    m_patientPrefix = fileId;
    m_patient = record;
    // A new patient also ends the study and series, so an image that follows without its own STUDY
    // record is not filed under the previous patient.
    startStudy(nullptr, {});
}

void DicomDirReader::startStudy(const SFElementSet* record, const std::string& fileId) {
    m_studyPrefix = fileId;
    // The series prefix has to go with its study, or it would slip into the paths of images that
    // come before the next SERIES record.
    m_seriesPrefix.clear();
    m_study = record;
    m_series = nullptr;
    m_currentStudy.reset();
}

// Finds the image's file, adds it to the index while the index is still good, and always adds a
// found path to the path list. The list is therefore complete even when the index is given up
// halfway through the directory.
void DicomDirReader::readImage(const SFElementSet& record, const std::string& fileId) {
    std::string relative;
    // Parent records often carry no file ID, and an empty one adds no separator: prefixes "",
    // "ST1" and "" with the image "IM1" give "ST1\IM1".
    for (const std::string* prefix : {&m_patientPrefix, &m_studyPrefix, &m_seriesPrefix}) {
        if (!prefix->empty()) {
            relative += *prefix + kFileIdSeparator;
        }
    }
    relative += fileId;

    const Clock::time_point start = Clock::now();
    std::string path = m_finder->find(relative);
    // A path with a line break fits neither the index nor the path list.
    if (path.find_first_of("\r\n") != std::string::npos) {
        path.clear();
    }
    // A missing file is left out of both the index and the path list, and the walk goes on; it
    // does not mark the index incomplete.
    if (path.empty()) {
        if (m_logger != nullptr) {
            m_logger->writeFormat(LOG_ERROR, "not found image path: %s", (m_folder + relative).c_str());
        }
        return;
    }
    // Only searches that found a file reach this line and count toward the logged total.
    m_searchMs += millisecondsSince(start);

    // The path field of an image line is not escaped: a comma would shift the fields behind it.
    if (path.find(',') != std::string::npos && !m_incomplete) {
        if (m_logger != nullptr) {
            m_logger->writeFormat(LOG_WARNING, "image path holds a comma, the path list is written: %s",
                                  path.c_str());
        }
        m_currentStudy.reset();
        // The flag is never taken back during the walk. From here on no study or image is written
        // to the index, and later images only extend the path list.
        m_incomplete = true;
    }
    // The study is built at its first image that was found, so a study whose files are all missing
    // leaves no entry in the index.
    if (!m_incomplete && m_study != nullptr && m_series != nullptr && !m_currentStudy) {
        buildStudy();
    }
    // Checked again because buildStudy may have set the flag and left m_currentStudy empty. An
    // image without a study or series record skips both steps and goes to the path list alone.
    if (!m_incomplete && m_study != nullptr && m_series != nullptr && m_currentStudy) {
        writeImage(record, path);
    }
    m_paths.push_back(path);
}

// Needs m_study to be set. It either writes the study's index entry and sets m_currentStudy, or
// sets the incomplete flag and leaves m_currentStudy empty.
void DicomDirReader::buildStudy() {
    const SFElementSet& study = *m_study;
    auto info = std::make_unique<StudyInfo>(kSourceMedia);
    info->setValue(StudyColumn::AeTitleReceived, m_reportId);
    std::string patientId = study.getTrimmedString(tags::kPatientID, m_charset);
    // The patient ID normally stands in the patient record above the study, so that is the
    // fallback when the study record has none.
    if (patientId.empty() && m_patient != nullptr) {
        patientId = m_patient->getTrimmedString(tags::kPatientID, m_charset);
    }
    info->setValue(StudyColumn::PatientId, patientId);
    // A record that declares its own character set is read in it.
    info->setPatientName(*study.charsetFor(m_charset), study.getString(tags::kPatientName));
    for (const StudyColumnSource& source : kStudySources) {
        info->setValue(source.column,
                       study.getTrimmedString(source.tag, source.converted ? m_charset : nullptr));
    }
    std::string modality = study.getTrimmedString(tags::kModality);
    if (modality.empty()) {
        modality = study.getTrimmedString(tags::kModalitiesInStudy);
    }
    info->setValue(StudyColumn::ModalityReceived, modality);
    // Has to follow the setting of all received columns and precede the check and the index entry,
    // which read the finished study.
    info->buildDerivedValues();

    // A study without a patient ID, study UID or study date ends the index for the whole
    // directory, not just for this study.
    if (info->getValue(StudyColumn::PatientId).empty() || info->getValue(StudyColumn::StudyIuid).empty() ||
        info->getValue(StudyColumn::StudyDateReceived).empty()) {
        m_incomplete = true;
        return;
    }
    // A study the index cannot hold (its key breaks the section line) gives the path list.
    if (!info->writeIndexEntry(m_index, false, kIndexLayout)) {
        m_incomplete = true;
        return;
    }
    // Kept only after its entry is written, so a set m_currentStudy means that image lines have a
    // study in the index to belong to.
    m_currentStudy = std::move(info);
}

// Needs m_study, m_series and m_currentStudy to be set, as readImage checks before the call.
void DicomDirReader::writeImage(const SFElementSet& record, const std::string& path) {
    const SFElementSet* levels[] = {&record, m_series, m_study};
    const auto firstOf = [&](DicomTag tag, unsigned wanted, const MultibyteCtrl* charset) {
        // The nearest record wins: with kImage | kSeries, which is 3, the image record is asked
        // first, then the series, and the study is never asked. An empty value counts as missing.
        for (unsigned level = 0; level < 3; ++level) {
            if ((wanted & (1u << level)) != 0) {
                std::string value = levels[level]->getTrimmedString(tag, charset);
                if (!value.empty()) {
                    return value;
                }
            }
        }
        return std::string();
    };

    ImageInfo image(m_currentStudy.get(), false, 0);
    for (const ImageSource& source : kImageSources) {
        image.setAttribute(source.attribute,
                           firstOf(source.tag, source.levels, source.converted ? m_charset : nullptr));
    }
    std::string modality = firstOf(tags::kModality, kImage | kSeries | kStudy, nullptr);
    if (modality.empty()) {
        modality = m_study->getTrimmedString(tags::kModalitiesInStudy);
    }
    image.setAttribute(ImageAttribute::Modality, modality);
    // Directories written to the standard name the image's own UIDs only in the referenced
    // file's elements: without them no image of such media could be indexed.
    std::string sopInstance = record.getTrimmedString(tags::kSOPInstanceUID);
    if (sopInstance.empty()) {
        sopInstance = record.getTrimmedString(tags::kReferencedSOPInstanceUIDInFile);
    }
    image.setAttribute(ImageAttribute::SopInstanceUid, sopInstance);
    std::string sopClass = record.getTrimmedString(tags::kSOPClassUID);
    if (sopClass.empty()) {
        sopClass = record.getTrimmedString(tags::kReferencedSOPClassUIDInFile);
    }
    if (sopClass.empty()) {
        sopClass = firstOf(tags::kSOPClassUID, kSeries | kStudy, nullptr);
    }
    if (sopClass.empty()) {
        sopClass = m_file->getTrimmedString(tags::kSOPClassUID);
    }
    image.setAttribute(ImageAttribute::SopClassUid, sopClass);
    std::string orientation = record.getTrimmedString(tags::kImageOrientation);
    if (orientation.empty()) {
        orientation = record.getString(tags::kImageOrientationPatient);
    }
    image.setAttribute(ImageAttribute::ImageOrientation, orientation);
    image.setFrameCount(frameCount(record));
    // Runs before the UID check, so the check judges the attributes in the state in which they
    // would be written.
    imagerec::completeAttributes(image);

    // Only these two UIDs are required; an image without a SOP class or modality is still written.
    if (image.getAttribute(ImageAttribute::SeriesInstanceUid).empty() ||
        image.getAttribute(ImageAttribute::SopInstanceUid).empty()) {
        // Lines already written stay in the index, so the flag alone tells that it must not be
        // used. Back in readImage, this image's path still joins the path list.
        m_currentStudy.reset();
        m_incomplete = true;
        return;
    }
    imagerec::writeMediaIndexLine(image, m_index, path);
}

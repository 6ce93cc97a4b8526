// The study and image rows that registration and the copy of registered images write.

#include "localdb/LocalDB.h"

#include "core/db/DBException.h"
#include "core/files/LogWriter.h"
#include "core/text/DateUtil.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "records/ImageHeader.h"
#include "records/ImageInfo.h"
#include "records/StudyInfo.h"

const char* const LocalDB::kInsertStudyColumns =
    "INSERT INTO "
    "LocalStudy(Study_Instance_UID,Patient_ID,Patient_Name,Patient_Alphabet,Patient_Kana,Patient_Sex,Patient_"
    "Birth_Date,Patient_Age,Patient_Size,Patient_Weight,Patient_Comment,Study_ID,Study_Date,Study_Time,Study_"
    "Description,Requesting_Service,Requesting_Physician,Referring_Physician,Reading_Physician,Institution_"
    "Name,Department,Device_Name,Accession_Number,Other_Name,Modality,Body_Part_Examined,Manufacture,"
    "Software_"
    "Version,Station_Name,AE_Title,Reserve1,Reserve2,Reserve3,Reserve4,Reserve5,Create_Date";

const char* const LocalDB::kInsertImageColumns =
    "INSERT INTO "
    "LocalImage(Study_Instance_UID,Series_Instance_UID,SOP_Instance_UID,SOP_Class_UID,Modality,Body_Part_"
    "Examined,Study_Description,Series_Description,Protocol_Name,Series_Number,Image_Number,Acquisition_"
    "Number,Scan_Options,Slice_Thickness,Patient_Orientation,Image_Position,Image_Orientation,Repetition_"
    "Time,Echo_Time,Scaning_Sequence,Flip_Angle,Slice_Location,Image_Time,View_Position,View_Modifier,"
    "Laterality,Nipple_Position,Offset_Pos_Row,Offset_Pos_Col,Acquisition_Time,Image_Comments,Pixel_Spacing_"
    "Row,Pixel_Spacing_Col,Window_Level,Window_Width,Number_Of_Frame,Document_Date,Document_Time,Complete_"
    "Flag,Complete_Description,Concept_Code,Concept_Name";

namespace {

struct TextColumn {
    StudyColumn column;
    int maxBytes;
};

// Study values 1 to 6, in column order.
const TextColumn kStudyHead[] = {
    {StudyColumn::StudyIuid, 64}, {StudyColumn::PatientId, 128}, {StudyColumn::Name, 64},
    {StudyColumn::Alphabet, 64},  {StudyColumn::Kana, 64},       {StudyColumn::Sex, 16},
};

// Study values 20 to 30.
const TextColumn kStudyTail[] = {
    {StudyColumn::InstitutionNameReceived, 64},
    {StudyColumn::Department, 64},
    {StudyColumn::DeviceName, 64},
    {StudyColumn::AccessionNo, 128},
    {StudyColumn::OtherId, 64},
    {StudyColumn::ModalityReceived, 16},
    {StudyColumn::Bui, 16},
    {StudyColumn::Manufacture, 64},
    {StudyColumn::SoftwareVersion, 64},
    {StudyColumn::StationName, 16},
    {StudyColumn::AeTitleReceived, 16},
};

struct AttributeColumn {
    ImageAttribute attribute;
    int maxBytes;
};

// Image values 2 to 26.
const AttributeColumn kImageHead[] = {
    {ImageAttribute::SeriesInstanceUid, 64}, {ImageAttribute::SopInstanceUid, 64},
    {ImageAttribute::SopClassUid, 64},       {ImageAttribute::Modality, 16},
    {ImageAttribute::BodyPartExamined, 16},  {ImageAttribute::StudyDescription, 64},
    {ImageAttribute::SeriesDescription, 64}, {ImageAttribute::ProtocolName, 128},
    {ImageAttribute::SeriesNumber, 12},      {ImageAttribute::InstanceNumber, 12},
    {ImageAttribute::AcquisitionNumber, 12}, {ImageAttribute::ScanOptions, 16},
    {ImageAttribute::SliceThickness, 16},    {ImageAttribute::PatientOrientation, 32},
    {ImageAttribute::ImagePosition, 50},     {ImageAttribute::ImageOrientation, 101},
    {ImageAttribute::RepetitionTime, 16},    {ImageAttribute::EchoTime, 16},
    {ImageAttribute::ScanningSequence, 84},  {ImageAttribute::FlipAngle, 16},
    {ImageAttribute::SliceLocation, 16},     {ImageAttribute::ImageTime, 16},
    {ImageAttribute::ViewPosition, 16},      {ImageAttribute::ViewModifier, 64},
    {ImageAttribute::Laterality, 16},
};

// Image values 37 to 42.
const AttributeColumn kImageTail[] = {
    {ImageAttribute::DocumentDate, 10}, {ImageAttribute::DocumentTime, 16},
    {ImageAttribute::CompleteFlag, 16}, {ImageAttribute::CompleteDescription, 64},
    {ImageAttribute::ConceptCode, 16},  {ImageAttribute::ConceptName, 64},
};

// The non-empty reading physicians, joined by one backslash.
std::string readingPhysicians(const StudyInfo& study) {
    std::string joined;
    for (int column = columnIndex(StudyColumn::ReadingPhysician1);
         column <= columnIndex(StudyColumn::ReadingPhysician7); ++column) {
        const std::string& name = study.getValue(column);
        if (name.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += name;
    }
    return joined;
}

// The horizontal and vertical spacing of the active header, not divided by magnification.
void headerSpacing(const ImageInfo& image, double& x, double& y) {
    const ImageHeader* header = image.getHeader();
    x = header != nullptr ? header->pixelSpacingX : 0;
    y = header != nullptr ? header->pixelSpacingY : 0;
}

} // namespace

bool LocalDB::insertStudy(StudyInfo* study) {
    BoundValues values;
    for (const auto& item : kStudyHead) {
        values.text(study->getValue(item.column), item.maxBytes);
    }
    values.text(util::removeDateSeparators(study->getValue(StudyColumn::BirthDateReceived)), 8);
    values.text(study->getValue(StudyColumn::AgeReceived), 4);
    values.text(study->getValue(StudyColumn::HeightReceived), 16);
    values.text(study->getValue(StudyColumn::WeightReceived), 16);
    values.text(study->getValue(StudyColumn::PatientComment), 8000);
    values.text(study->getValue(StudyColumn::StudyId), 32);
    values.text(util::removeDateSeparators(study->getValue(StudyColumn::StudyDateReceived)), 8);
    values.text(study->getValue(StudyColumn::StudyTimeReceived), 16);
    values.text(study->getValue(StudyColumn::StudyDescription), 64);
    values.text(study->getValue(StudyColumn::RequestingService), 64);
    values.text(study->getValue(StudyColumn::RequestingPhysician), 64);
    values.text(study->getValue(StudyColumn::ReferringPhysician), 64);
    values.text(readingPhysicians(*study), 512);
    for (const auto& item : kStudyTail) {
        values.text(study->getValue(item.column), item.maxBytes);
    }
    for (int column = columnIndex(StudyColumn::Reserve1); column <= columnIndex(StudyColumn::Reserve5);
         ++column) {
        values.text(study->getValue(column), 512);
    }
    values.text(study->getValue(StudyColumn::CreateDate), 8);
    // A study that is already there keeps its row.
    return insertRow(kInsertStudyColumns, values, true);
}

bool LocalDB::insertImage(ImageInfo* image, bool failOnDuplicate) {
    BoundValues values;
    const StudyInfo* owner = image->getOwner();
    values.text(owner != nullptr ? owner->getValue(StudyColumn::StudyIuid) : std::string(), 64);
    for (const auto& item : kImageHead) {
        values.text(image->getAttribute(item.attribute), item.maxBytes);
    }
    values.integer(image->getNipplePosition());
    values.number(image->getTileOffsetAcross());
    values.number(image->getTileOffsetAlong());
    values.text(image->getAttribute(ImageAttribute::AcquisitionTime), 16);
    values.text(image->getAttribute(ImageAttribute::ImageComments), 1024);
    double spacingX = 0;
    double spacingY = 0;
    headerSpacing(*image, spacingX, spacingY);
    values.number(spacingY);
    values.number(spacingX);
    double width = 0;
    double center = 0;
    image->getWindow(width, center);
    values.number(center);
    values.number(width);
    values.integer(image->getFrameCount());
    for (const auto& item : kImageTail) {
        values.text(image->getAttribute(item.attribute), item.maxBytes);
    }
    return insertRow(kInsertImageColumns, values, !failOnDuplicate);
}

bool LocalDB::insertRow(const char* columns, const BoundValues& values, bool duplicateIsDone) {
    const std::string sql = std::string(columns) + ") VALUES (" + values.markers() + ")";
    try {
        m_database->execute(sql.c_str(), values.values(), m_retryCount, m_retryWaitMs);
        return true;
    } catch (const DBException& e) {
        if (e.code == DBException::DuplicateKey) {
            return duplicateIsDone;
        }
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what() + "\n" + sql);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what() + "\n" + sql);
    }
    // A row that was not written must not count as registered.
    return false;
}

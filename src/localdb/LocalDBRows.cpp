// The study and image rows that registration and the copy of registered images write.

#include "localdb/LocalDB.h"

#include <functional>
#include <vector>

#include "core/db/DBException.h"
#include "core/files/LogWriter.h"
#include "core/text/DateUtil.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

/// One column of a row: its name and how its value is bound from the record.
template <typename Record> struct RowColumn {
    // Goes unquoted into the INSERT statement and into the log message about cut texts, so it must
    // be the table's own column name.
    const char* name;
    // Must add exactly one value. Names and values are paired by position alone, so a binding that
    // adds none or two would shift the values of the columns after it.
    std::function<void(const Record&, BoundValues&)> bind;
};

using StudyColumns = std::vector<RowColumn<StudyInfo>>;
using ImageColumns = std::vector<RowColumn<ImageInfo>>;

// Describes a column that takes one text of the study record, limited to maxBytes; a longer text
// is cut and later reported through cutColumnNames.
RowColumn<StudyInfo> studyText(const char* name, StudyColumn column, int maxBytes) {
    // The column and the width are captured by value because the binding is kept in a static table
    // and outlives this call.
    return {name, [column, maxBytes](const StudyInfo& study, BoundValues& values) {
                values.text(study.getValue(column).str(), maxBytes);
            }};
}

/// A date column holds "yyyymmdd" whatever separators the record's text has.
RowColumn<StudyInfo> studyDate(const char* name, StudyColumn column) {
    return {name, [column](const StudyInfo& study, BoundValues& values) {
                // The separators go before the limit of 8 applies: "yyyy/mm/dd" becomes "yyyymmdd"
                // and fits, whereas cutting first would leave "yyyy/mm/".
                values.text(util::removeDateSeparators(study.getValue(column).str()), 8);
            }};
}

// The non-empty reading physicians, joined by one backslash.
std::string readingPhysicians(const StudyInfo& study) {
    std::string joined;
    // The loop walks column indexes, so the seven ReadingPhysician columns have to stay
    // consecutive in StudyColumn. A column put between them would have its text joined in as a
    // name.
    for (int column = columnIndex(StudyColumn::ReadingPhysician1);
         column <= columnIndex(StudyColumn::ReadingPhysician7); ++column) {
        const ColumnText name = study.getValue(column);
        if (name.empty()) {
            continue;
        }
        // The separator is added before a name and only when one is already there, so gaps leave
        // no trace: A in the first column and C in the third give A\C.
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += name;
    }
    return joined;
}

// The LocalStudy row, in column order.
const StudyColumns& localDBRowsStudyColumns() {
    // Built once, at the first call, and shared by the later ones. insertHead takes the names from
    // this table and bindRow the values, so a new column needs just one entry here. Modality,
    // AE_Title and the Reserve columns use the LocalDB width constants, which the updates in
    // registerDicom and keepUpStudy use too; with different widths, keepUpStudy could find the
    // stored modality changed at each file and write it again.
    static const StudyColumns columns = {
        studyText("Study_Instance_UID", StudyColumn::StudyIuid, 64),
        studyText("Patient_ID", StudyColumn::PatientId, 128),
        studyText("Patient_Name", StudyColumn::Name, 64),
        studyText("Patient_Alphabet", StudyColumn::Alphabet, 64),
        studyText("Patient_Kana", StudyColumn::Kana, 64),
        studyText("Patient_Sex", StudyColumn::Sex, 16),
        studyDate("Patient_Birth_Date", StudyColumn::BirthDateReceived),
        studyText("Patient_Age", StudyColumn::AgeReceived, 4),
        studyText("Patient_Size", StudyColumn::HeightReceived, 16),
        studyText("Patient_Weight", StudyColumn::WeightReceived, 16),
        studyText("Patient_Comment", StudyColumn::PatientComment, 8000),
        studyText("Study_ID", StudyColumn::StudyId, 32),
        studyDate("Study_Date", StudyColumn::StudyDateReceived),
        studyText("Study_Time", StudyColumn::StudyTimeReceived, 16),
        studyText("Study_Description", StudyColumn::StudyDescription, 64),
        studyText("Requesting_Service", StudyColumn::RequestingService, 64),
        studyText("Requesting_Physician", StudyColumn::RequestingPhysician, 64),
        studyText("Referring_Physician", StudyColumn::ReferringPhysician, 64),
        {"Reading_Physician",
         [](const StudyInfo& study, BoundValues& values) { values.text(readingPhysicians(study), 512); }},
        studyText("Institution_Name", StudyColumn::InstitutionNameReceived, 64),
        studyText("Department", StudyColumn::Department, 64),
        studyText("Device_Name", StudyColumn::DeviceName, 64),
        studyText("Accession_Number", StudyColumn::AccessionNo, 128),
        studyText("Other_Name", StudyColumn::OtherId, 64),
        studyText("Modality", StudyColumn::ModalityReceived, LocalDB::kStudyModalityBytes),
        studyText("Body_Part_Examined", StudyColumn::Bui, 16),
        studyText("Manufacture", StudyColumn::Manufacture, 64),
        studyText("Software_Version", StudyColumn::SoftwareVersion, 64),
        studyText("Station_Name", StudyColumn::StationName, 16),
        studyText("AE_Title", StudyColumn::AeTitleReceived, LocalDB::kStudyAeTitleBytes),
        studyText("Reserve1", StudyColumn::Reserve1, LocalDB::kStudyReserveBytes),
        studyText("Reserve2", StudyColumn::Reserve2, LocalDB::kStudyReserveBytes),
        studyText("Reserve3", StudyColumn::Reserve3, LocalDB::kStudyReserveBytes),
        studyText("Reserve4", StudyColumn::Reserve4, LocalDB::kStudyReserveBytes),
        studyText("Reserve5", StudyColumn::Reserve5, LocalDB::kStudyReserveBytes),
        studyText("Create_Date", StudyColumn::CreateDate, 8),
    };
    return columns;
}

// The image counterpart of studyText: the text comes from an attribute of the image record and is
// limited to maxBytes.
RowColumn<ImageInfo> imageText(const char* name, ImageAttribute attribute, int maxBytes) {
    return {name, [attribute, maxBytes](const ImageInfo& image, BoundValues& values) {
                values.text(image.getAttribute(attribute), maxBytes);
            }};
}

// Takes a plain function pointer, so a named function or a lambda without captures will do; a
// lambda that captures something won't compile here.
RowColumn<ImageInfo> imageNumber(const char* name, double (*value)(const ImageInfo&)) {
    return {name, [value](const ImageInfo& image, BoundValues& values) { values.number(value(image)); }};
}

// The horizontal and vertical spacing of the active header, not divided by magnification.
double headerSpacingX(const ImageInfo& image) {
    // An image without a header gets spacing 0 instead of a dereferenced null pointer.
    const ImageHeader* header = image.getHeader();
    return header != nullptr ? header->pixelSpacingX : 0;
}
// Vertical spacing is the distance between rows, so this value goes to Pixel_Spacing_Row and
// headerSpacingX goes to Pixel_Spacing_Col. Swapping the two would distort images whose pixels are
// not square.
double headerSpacingY(const ImageInfo& image) {
    const ImageHeader* header = image.getHeader();
    return header != nullptr ? header->pixelSpacingY : 0;
}

// getWindow hands out width and center together, width first; the width is dropped here. Both
// start at 0, so the column gets a defined number even if getWindow leaves them alone.
double windowCenter(const ImageInfo& image) {
    double width = 0;
    double center = 0;
    image.getWindow(width, center);
    return center;
}
// Asks for the same pair as windowCenter and keeps the other half.
double windowWidth(const ImageInfo& image) {
    double width = 0;
    double center = 0;
    image.getWindow(width, center);
    return width;
}

// The LocalImage row, in column order.
const ImageColumns& imageColumns() {
    // Works as the study table does: one entry gives both the name and the value, and the position
    // ties them together. The names go into the SQL as they stand, Scaning_Sequence included, and
    // kSeriesImageSelect reads the same spelling, so renaming a column has to cover this table,
    // that text and the database.
    static const ImageColumns columns = {
        {"Study_Instance_UID",
         [](const ImageInfo& image, BoundValues& values) {
             // The study UID is not kept as an image attribute here but read from the owning
             // study. An image without an owner binds an empty text, so the number of values stays
             // equal to the number of columns.
             const StudyInfo* owner = image.getOwner();
             values.text((owner != nullptr ? owner->getValue(StudyColumn::StudyIuid) : ColumnText()).str(),
                         64);
         }},
        imageText("Series_Instance_UID", ImageAttribute::SeriesInstanceUid, 64),
        imageText("SOP_Instance_UID", ImageAttribute::SopInstanceUid, 64),
        imageText("SOP_Class_UID", ImageAttribute::SopClassUid, 64),
        imageText("Modality", ImageAttribute::Modality, 16),
        imageText("Body_Part_Examined", ImageAttribute::BodyPartExamined, 16),
        imageText("Study_Description", ImageAttribute::StudyDescription, 64),
        imageText("Series_Description", ImageAttribute::SeriesDescription, 64),
        imageText("Protocol_Name", ImageAttribute::ProtocolName, 128),
        imageText("Series_Number", ImageAttribute::SeriesNumber, 12),
        imageText("Image_Number", ImageAttribute::InstanceNumber, 12),
        imageText("Acquisition_Number", ImageAttribute::AcquisitionNumber, 12),
        imageText("Scan_Options", ImageAttribute::ScanOptions, 16),
        imageText("Slice_Thickness", ImageAttribute::SliceThickness, 16),
        imageText("Patient_Orientation", ImageAttribute::PatientOrientation, 32),
        imageText("Image_Position", ImageAttribute::ImagePosition, 50),
        imageText("Image_Orientation", ImageAttribute::ImageOrientation, 101),
        imageText("Repetition_Time", ImageAttribute::RepetitionTime, 16),
        imageText("Echo_Time", ImageAttribute::EchoTime, 16),
        imageText("Scaning_Sequence", ImageAttribute::ScanningSequence, 84),
        imageText("Flip_Angle", ImageAttribute::FlipAngle, 16),
        imageText("Slice_Location", ImageAttribute::SliceLocation, 16),
        imageText("Image_Time", ImageAttribute::ImageTime, 16),
        imageText("View_Position", ImageAttribute::ViewPosition, 16),
        imageText("View_Modifier", ImageAttribute::ViewModifier, 64),
        imageText("Laterality", ImageAttribute::Laterality, 16),
        {"Nipple_Position",
         [](const ImageInfo& image, BoundValues& values) { values.integer(image.getNipplePosition()); }},
        imageNumber("Offset_Pos_Row", [](const ImageInfo& image) { return image.getTileOffsetAcross(); }),
        imageNumber("Offset_Pos_Col", [](const ImageInfo& image) { return image.getTileOffsetAlong(); }),
        imageText("Acquisition_Time", ImageAttribute::AcquisitionTime, 16),
        imageText("Image_Comments", ImageAttribute::ImageComments, 1024),
        imageNumber("Pixel_Spacing_Row", headerSpacingY),
        imageNumber("Pixel_Spacing_Col", headerSpacingX),
        imageNumber("Window_Level", windowCenter),
        imageNumber("Window_Width", windowWidth),
        {"Number_Of_Frame",
         [](const ImageInfo& image, BoundValues& values) { values.integer(image.getFrameCount()); }},
        imageText("Document_Date", ImageAttribute::DocumentDate, 10),
        imageText("Document_Time", ImageAttribute::DocumentTime, 16),
        imageText("Complete_Flag", ImageAttribute::CompleteFlag, 16),
        imageText("Complete_Description", ImageAttribute::CompleteDescription, 64),
        imageText("Concept_Code", ImageAttribute::ConceptCode, 16),
        imageText("Concept_Name", ImageAttribute::ConceptName, 64),
    };
    return columns;
}

/// "INSERT INTO <table>(<column>,...": the statement up to its value list.
template <typename Record>
std::string insertHead(const char* table, const std::vector<RowColumn<Record>>& columns) {
    std::string head = std::string("INSERT INTO ") + table + "(";
    for (const RowColumn<Record>& column : columns) {
        // The head ends with the opening parenthesis only before the first column, so no comma is
        // put there. Columns A and B of table T give "INSERT INTO T(A,B".
        if (head.back() != '(')
            head += ',';
        head += column.name;
    }
    // The parenthesis is left open on purpose of the split: insertRow closes it when it adds the
    // value list.
    return head;
}

// Runs the bindings in table order, the same order in which insertHead lists the names.
template <typename Record>
BoundValues bindRow(const Record& record, const std::vector<RowColumn<Record>>& columns) {
    BoundValues values;
    for (const RowColumn<Record>& column : columns)
        column.bind(record, values);
    return values;
}

/// "Table.Column, ..." of the texts the binding cut to their columns' widths.
template <typename Record>
std::string cutColumnNames(const char* table, const std::vector<RowColumn<Record>>& columns,
                           const BoundValues& values) {
    std::string names;
    // A cut position is an index into the columns, which holds because each binding adds one
    // value.
    for (const size_t at : values.cutPositions()) {
        names += (names.empty() ? "" : ", ") + std::string(table) + "." + columns[at].name;
    }
    return names;
}

} // namespace

// Writes the row of a new study from its record. The result is true both for a row written now and
// for one that was already there.
bool LocalDB::insertStudy(StudyInfo* study) {
    // The head depends on the column table and not on the record, so it is built at the first
    // insert and reused.
    static const std::string head = insertHead("LocalStudy", localDBRowsStudyColumns());
    const BoundValues values = bindRow(*study, localDBRowsStudyColumns());
    // The message is logged before the insert, so it appears even if the row turns out to be a
    // duplicate or can't be written.
    logCutTexts(cutColumnNames("LocalStudy", localDBRowsStudyColumns(), values),
                study->getValue(StudyColumn::StudyIuid).str());
    // A study that is already there keeps its row.
    return insertRow(head, values, true);
}

// The flag is passed on inverted: failOnDuplicate false, as registerDicom calls it, becomes
// duplicateIsDone true, and an image that is already stored then counts as a success.
bool LocalDB::insertImage(ImageInfo* image, bool failOnDuplicate) {
    static const std::string head = insertHead("LocalImage", imageColumns());
    const BoundValues values = bindRow(*image, imageColumns());
    logCutTexts(cutColumnNames("LocalImage", imageColumns(), values),
                image->getAttribute(ImageAttribute::SopInstanceUid));
    return insertRow(head, values, !failOnDuplicate);
}

// Stays silent when no column was cut, so callers needn't test for that. The message names the
// columns and the key of the row, not the texts.
void LocalDB::logCutTexts(const std::string& columns, const std::string& key) const {
    if (!columns.empty()) {
        log(LOG_WARNING, "Texts cut to the widths of their columns: " + columns + " (" + key + ")");
    }
}

bool LocalDB::insertRow(const std::string& columns, const BoundValues& values, bool duplicateIsDone) {
    // Completes the open head: "INSERT INTO T(A,B" with the markers "?,?" becomes "INSERT INTO
    // T(A,B) VALUES (?,?)".
    const std::string sql = columns + ") VALUES (" + values.markers() + ")";
    try {
        m_database->execute(sql.c_str(), values.values(), m_retryCount, m_retryWaitMs);
        return true;
    } catch (const DBException& e) {
        if (e.code == DBException::DuplicateKey) {
            // A duplicate key is not logged, and the stored row is not changed; the caller decides
            // whether that is a success.
            return duplicateIsDone;
        }
        // The statement is logged with its markers, while the bound values are passed separately
        // and don't appear in it.
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what() + "\n" + sql);
    } catch (const std::exception& e) {
        // Here any other standard exception also ends in false, unlike in executeUpdate, which
        // goes on after one.
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what() + "\n" + sql);
    }
    // A row that was not written must not count as registered.
    return false;
}

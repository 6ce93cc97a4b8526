/*
 * Builds the image records of one study from the rows of a search. The columns of a row must
 * arrive in ascending order: the series UID and number are held back until the SOP instance UID
 * creates the image, and the later columns fill it. The row's end completes the image, points it
 * at its stored file and hands it to a series, optionally followed by one record per further
 * frame. The series of the previous row is remembered, so consecutive rows share it; the study is
 * summarised once the rows are through.
 */
#include "localdb/SeriesImageListReader.h"
#include "imagerec/ImageRecordDicom.h"

#include "core/text/Numbers.h"

#include "localdb/LocalDB.h"
#include "records/columns/SeriesColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

#include <algorithm>
#include <iterator>

namespace {

using A = ImageAttribute;

constexpr int kSopInstancePosition = 2;
constexpr int kFirstAttributePosition = 3;

// Image attributes of select positions 3 to 38; kNumber marks the numbers that the reader
// reads itself (positions 24 to 26, 29, 30 and 32).
constexpr int kNumber = -1;
// The order is that of the select: an entry's index is its position minus 3, so InstanceNumber at
// index 5 is position 8. Adding or removing an expression in the select shifts every entry behind
// it.
constexpr int kAttributes[] = {
    attributeIndex(A::Modality),
    attributeIndex(A::BodyPartExamined),
    attributeIndex(A::StudyDescription),
    attributeIndex(A::SeriesDescription),
    attributeIndex(A::ProtocolName),
    attributeIndex(A::InstanceNumber),
    attributeIndex(A::SopClassUid),
    attributeIndex(A::ScanOptions),
    attributeIndex(A::SliceThickness),
    attributeIndex(A::PatientOrientation),
    attributeIndex(A::ImagePosition),
    attributeIndex(A::ImageOrientation),
    attributeIndex(A::RepetitionTime),
    attributeIndex(A::EchoTime),
    attributeIndex(A::ScanningSequence),
    attributeIndex(A::FlipAngle),
    attributeIndex(A::SliceLocation),
    attributeIndex(A::ImageTime),
    attributeIndex(A::ViewPosition),
    attributeIndex(A::ViewModifier),
    attributeIndex(A::Laterality),
    kNumber, // 24 nipple position
    kNumber, // 25 offset row
    kNumber, // 26 offset column
    attributeIndex(A::PixelSpacingRow),
    attributeIndex(A::PixelSpacingColumn),
    kNumber, // 29 window level
    kNumber, // 30 window width
    attributeIndex(A::ImageComments),
    kNumber, // 32 frame count
    attributeIndex(A::DocumentDate),
    attributeIndex(A::DocumentTime),
    attributeIndex(A::CompleteFlag),
    attributeIndex(A::CompleteDescription),
    attributeIndex(A::ConceptCode),
    attributeIndex(A::ConceptName),
};
// With 36 entries this is 3 + 36 - 1 = 38; setColumn ignores positions beyond it.
constexpr int kLastAttributePosition = kFirstAttributePosition + static_cast<int>(std::size(kAttributes)) - 1;

// These values must match the places of the kNumber entries above. A kNumber entry without a case
// of its own in setNumber would be read as the frame count.
enum NumberPosition : int {
    kNipplePosition = 24,
    kOffsetRow = 25,
    kOffsetColumn = 26,
    kWindowLevel = 29,
    kWindowWidth = 30,
    kFrameCount = 32,
};

} // namespace

// Both pointers are borrowed and must stay valid until the last row and the result's end have been
// handled.
SeriesImageListReader::SeriesImageListReader(LocalDB* owner, StudyInfo* study, bool expandFrames)
    : m_owner(owner), m_expandFrames(expandFrames), m_study(study) {}

// Defined here because the header only declares ImageInfo, and the unique_ptr needs the complete
// type to delete it.
SeriesImageListReader::~SeriesImageListReader() = default;

void SeriesImageListReader::onRowBegin(int) {
    m_rowSeriesUid.clear();
    m_rowSeriesNumber.clear();
}

void SeriesImageListReader::setColumn(int index, const std::string& value) {
    if (index == 0) {
        m_rowSeriesUid = value;
    } else if (index == 1) {
        m_rowSeriesNumber = value;
    } else if (index == kSopInstancePosition) {
        // onRowEnd releases the previous image, so until this column arrives m_image is empty: a
        // row without it adds nothing, and its later columns cannot reach the image before.
        m_image = std::make_unique<ImageInfo>(m_study, false, 0);
        m_image->setAttribute(A::SeriesInstanceUid, m_rowSeriesUid);
        m_image->setAttribute(A::SeriesNumber, m_rowSeriesNumber);
        m_image->setAttribute(A::SopInstanceUid, value);
    } else if (m_image && index >= kFirstAttributePosition && index <= kLastAttributePosition) {
        const int attribute = kAttributes[index - kFirstAttributePosition];
        if (attribute == kNumber) {
            setNumber(index, value);
        } else {
            m_image->setAttribute(static_cast<ImageAttribute>(attribute), value);
        }
    }
}

void SeriesImageListReader::setNumber(int index, const std::string& value) {
    switch (index) {
    case kNipplePosition:
        m_image->setNipplePosition(util::readLeadingNumber<int>(value));
        break;
    case kOffsetRow:
        m_offsetRow = util::readLeadingNumber<double>(value);
        break;
    case kOffsetColumn:
        m_offsetColumn = util::readLeadingNumber<double>(value);
        break;
    case kWindowLevel:
        m_windowLevel = util::readLeadingNumber<double>(value);
        break;
    case kWindowWidth:
        m_windowWidth = util::readLeadingNumber<double>(value);
        break;
    default:
        // A negative count becomes 0 and an excessive one kMaxFrames, which bounds the frame loop
        // in onRowEnd. A count of 0 still leaves the image itself in the series.
        m_image->setFrameCount(std::clamp(util::readLeadingNumber<int>(value), 0, kMaxFrames));
        break;
    }
}

SeriesInfo* SeriesImageListReader::seriesFor(const ImageInfo& image) {
    // Only the latest series is compared, not all of the study's. If rows of one series were
    // separated by another, the second run would make a second series.
    if (m_series != nullptr && m_series->getValue(SeriesColumn::SeriesIuid) == m_rowSeriesUid &&
        m_series->getValue(SeriesColumn::SeriesNumber) == m_rowSeriesNumber) {
        return m_series;
    }
    auto series = std::make_unique<SeriesInfo>(m_study, false);
    series->setValuesFromImage(image);
    m_series = series.get();
    // The study takes the series over; m_series stays behind as a plain pointer for the following
    // rows.
    m_study->addChild(series.release());
    return m_series;
}

void SeriesImageListReader::onRowEnd() {
    if (m_image) {
        // A width of 0 stands for a row without a window; the image then keeps its own state.
        if (m_windowWidth > 0) {
            m_image->setWindow(m_windowWidth, m_windowLevel, false);
        }
        m_image->setTileOffsets(m_offsetRow, m_offsetColumn);
        std::string path;
        m_owner->getStudyFolder(path, m_study->getValue(StudyColumn::StudyIuid).str(),
                                m_study->getValue(StudyColumn::CreateDate).str(),
                                m_image->getAttribute(A::SopInstanceUid) + ".dcm");
        m_image->setDicomPath(path);
        // Completed before seriesFor, which may fill a new series from this image's values.
        imagerec::completeAttributes(*m_image);
        SeriesInfo* series = seriesFor(*m_image);
        const int frames = m_image->getFrameCount();
        // The series receives the pointer, but it is still needed below to make the frames.
        ImageInfo* image = m_image.release();
        series->addImage(image);
        ++m_records;
        if (m_expandFrames) {
            // The image itself stands for the first frame, so a count of 5 adds 4 more records.
            // With 99998 records made before this row, the image is number 99999, one frame
            // reaches kMaxRecords and the loop stops.
            for (int n = 1; n < frames && m_records < kMaxRecords; ++n, ++m_records) {
                series->addImage(image->createFrame(n));
            }
        }
    }
    // Without this reset, a row that brings no window would take over the one of the row before.
    m_windowWidth = 0;
    m_windowLevel = 0;
}

void SeriesImageListReader::onResultEnd() {
    m_study->summarizeSeries();
}

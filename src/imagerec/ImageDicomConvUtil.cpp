/*
 * Copies the elements of one parsed data set into an image record or a series record. Both
 * conversions read through a DataSetText made for that data set, which yields an element's text
 * either as stored or converted. For an image, the table-driven values come first, then those
 * copied from the series or read from the data set in its place, then the derived ones. The frame
 * count must be set before the record joins its series, because the further frames are created
 * from that count.
 */
#include "imagerec/ImageDicomConvUtil.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/i18n/MultibyteCtrl.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordSeries.h"
#include "imagerec/internal/DataSetText.h"
#include "imagerec/internal/NumberText.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

using imagerec_internal::DataSetText;

// One row of the tables below: the element to read, the attribute it fills and the way its text is
// read.
struct ImageElement {
    DicomTag tag;
    ImageAttribute attribute;
    // True sends the text through reader.converted, as for comments and descriptions; false takes
    // reader.stored.
    bool converted;
};

// Table A: read for every image, in this order. Image Orientation is handled apart.
const ImageElement kImageElements[] = {
    {tags::kSOPInstanceUID, ImageAttribute::SopInstanceUid, false},
    {tags::kSOPClassUID, ImageAttribute::SopClassUid, false},
    {tags::kInstanceNumber, ImageAttribute::InstanceNumber, false},
    {tags::kAcquisitionNumber, ImageAttribute::AcquisitionNumber, false},
    {tags::kScanOptions, ImageAttribute::ScanOptions, false},
    {tags::kSliceThickness, ImageAttribute::SliceThickness, false},
    {tags::kPatientOrientation, ImageAttribute::PatientOrientation, false},
    {tags::kImagePositionPatient, ImageAttribute::ImagePosition, false},
};
// Content Time has two rows here because it fills both the image time and the document time.
const ImageElement kImageElementsAfterOrientation[] = {
    {tags::kRepetitionTime, ImageAttribute::RepetitionTime, false},
    {tags::kEchoTime, ImageAttribute::EchoTime, false},
    {tags::kScanningSequence, ImageAttribute::ScanningSequence, false},
    {tags::kFlipAngle, ImageAttribute::FlipAngle, false},
    {tags::kSliceLocation, ImageAttribute::SliceLocation, false},
    {tags::kAcquisitionTime, ImageAttribute::AcquisitionTime, false},
    {tags::kContentTime, ImageAttribute::ImageTime, false},
    {tags::kImageComments, ImageAttribute::ImageComments, true},
    {tags::kStudyDescription, ImageAttribute::StudyDescription, true},
    {tags::kContentDate, ImageAttribute::DocumentDate, false},
    {tags::kContentTime, ImageAttribute::DocumentTime, false},
    {tags::kCompletionFlag, ImageAttribute::CompleteFlag, false},
    {tags::kCompletionFlagDescription, ImageAttribute::CompleteDescription, true},
};

// Walks the half-open range from begin up to, but not including, end. A missing element still
// reaches setAttribute, as an empty text.
void readImageElements(const DataSetText& reader, ImageInfo& image, const ImageElement* begin,
                       const ImageElement* end) {
    for (const ImageElement* e = begin; e != end; ++e)
        image.setAttribute(e->attribute, e->converted ? reader.converted(e->tag) : reader.stored(e->tag));
}

/// Table B: the series-level values of an image that comes without a series.
void readSeriesElements(const DataSetText& reader, ImageInfo& image) {
    image.setAttribute(ImageAttribute::SeriesNumber, reader.stored(tags::kSeriesNumber));
    image.setAttribute(ImageAttribute::SeriesInstanceUid, reader.stored(tags::kSeriesInstanceUID));
    image.setAttribute(ImageAttribute::BodyPartExamined, reader.stored(tags::kBodyPartExamined));
    image.setAttribute(ImageAttribute::Modality, reader.stored(tags::kModality));
    image.setAttribute(ImageAttribute::ProtocolName, reader.converted(tags::kProtocolName));
    image.setAttribute(ImageAttribute::SeriesDescription, reader.converted(tags::kSeriesDescription));
    image.setAttribute(ImageAttribute::SeriesDate, reader.stored(tags::kSeriesDate));
    // The display time is derived from the same padded text that is stored, so the two attributes
    // cannot disagree.
    const std::string time = reader.paddedTime(tags::kSeriesTime);
    image.setAttribute(ImageAttribute::SeriesTime, time);
    image.setAttribute(ImageAttribute::SeriesTimeDisplay, util::convertTime(time, true));
}

} // namespace

namespace ImageDicomConvUtil {

void toImageInfo(const SFElementSet& dataSet, SeriesInfo* series, ImageInfo& image, bool noFrames) {
    const DataSetText reader(dataSet);
    readImageElements(reader, image, std::begin(kImageElements), std::end(kImageElements));
    // Image Orientation wins when it has a value; Image Orientation (Patient) is read only when
    // that text is empty.
    std::string orientation = reader.stored(tags::kImageOrientation);
    if (orientation.empty())
        orientation = reader.stored(tags::kImageOrientationPatient);
    image.setAttribute(ImageAttribute::ImageOrientation, orientation);
    readImageElements(reader, image, std::begin(kImageElementsAfterOrientation),
                      std::end(kImageElementsAfterOrientation));
    // Only the first item of the sequence is used. Without one, neither concept attribute is
    // touched.
    if (const SFElementSet* conceptName = dataSet.getSequenceItem(tags::kConceptNameCodeSequence, 0)) {
        const DataSetText item(*conceptName);
        image.setAttribute(ImageAttribute::ConceptCode, item.stored(tags::kCodeValue));
        // The meaning is decoded with the character set of the enclosing data set, since a
        // sequence item normally inherits it instead of stating its own.
        image.setAttribute(ImageAttribute::ConceptName,
                           util::trimRight(conceptName->getString(tags::kCodeMeaning, reader.charset())));
    }

    if (series) {
        imagerec::copySeriesAttributes(image, series, true);
        // This has to follow the copy above: for a movie series the image's own protocol name
        // replaces the one just copied from the series.
        if (isMovieSeries(series))
            image.setAttribute(ImageAttribute::ProtocolName, reader.stored(tags::kProtocolName));
    } else {
        readSeriesElements(reader, image);
    }
    imagerec::readDicomAttributes(image, dataSet, reader.charset(), true);
    // A count below 1 becomes 1, so "0" gives one frame and "12" gives twelve.
    const long frames = imagerec_internal::readLeadingInt(reader.stored(tags::kNumberOfFrames));
    image.setFrameCount(frames < 1 ? 1 : static_cast<int>(frames));
    imagerec::completeAttributes(image);

    if (!series)
        return;
    // The record itself stands for the first frame, so it is added even when noFrames is set.
    series->addImage(&image);
    if (noFrames)
        return;
    // Starts at 1 because frame 0 is the record added above: a count of 3 creates frames 1 and 2,
    // a count of 1 creates none.
    for (int n = 1; n < image.getFrameCount(); ++n)
        series->addImage(image.createFrame(n));
}

// Fills the columns from the data set alone, except for the image count, which also depends on the
// series' parent.
void toSeriesInfo(const SFElementSet& dataSet, SeriesInfo& series) {
    const DataSetText reader(dataSet);
    series.setValue(SeriesColumn::SeriesIuid, reader.stored(tags::kSeriesInstanceUID));
    series.setValue(SeriesColumn::Bui, reader.stored(tags::kBodyPartExamined));
    series.setValue(SeriesColumn::SeriesDescription, reader.converted(tags::kSeriesDescription));
    series.setValue(SeriesColumn::SeriesDate, reader.stored(tags::kSeriesDate));
    const std::string time = reader.paddedTime(tags::kSeriesTime);
    series.setValue(SeriesColumn::SeriesTime, time);
    series.setValue(SeriesColumn::SeriesTimeDisplay, util::convertTime(time, true));
    series.setValue(SeriesColumn::ModalityReceived, reader.stored(tags::kModality));
    series.setValue(SeriesColumn::ProtocolName, reader.converted(tags::kProtocolName));
    series.setValue(SeriesColumn::SeriesNumber, reader.stored(tags::kSeriesNumber));
    const std::string thickness = reader.stored(tags::kSliceThickness);
    const double value = imagerec_internal::readLeadingDouble(thickness);
    // A missing, zero or negative thickness leaves the column as it was, rather than showing a
    // meaningless "0 mm".
    if (!thickness.empty() && value > 0)
        series.setValue(SeriesColumn::SliceThickness, util::formatDouble(value) + " mm");
    // The series must already hang under its study when this runs. With no parent, or one that is
    // not a StudyInfo, the cast gives null and the image count is left alone; the same holds for
    // studies from any source other than a DICOM peer.
    const auto* study = dynamic_cast<const StudyInfo*>(series.getParent());
    if (study && study->getSourceKind() == kSourceDicomPeer)
        series.setValue(SeriesColumn::ImageCount, reader.stored(tags::kNumberOfSeriesRelatedInstances));
}

} // namespace ImageDicomConvUtil

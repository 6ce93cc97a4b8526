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
#include "imagerec/internal/DataSetText.h"
#include "imagerec/internal/NumberText.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

using imagerec_internal::DataSetText;

struct ImageElement {
    std::uint16_t group;
    std::uint16_t element;
    ImageAttribute attribute;
    bool converted;
};

// Table A: read for every image, in this order. Image Orientation is handled apart.
const ImageElement kImageElements[] = {
    {0x0008, 0x0018, ImageAttribute::SopInstanceUid, false},
    {0x0008, 0x0016, ImageAttribute::SopClassUid, false},
    {0x0020, 0x0013, ImageAttribute::InstanceNumber, false},
    {0x0020, 0x0012, ImageAttribute::AcquisitionNumber, false},
    {0x0018, 0x0022, ImageAttribute::ScanOptions, false},
    {0x0018, 0x0050, ImageAttribute::SliceThickness, false},
    {0x0020, 0x0020, ImageAttribute::PatientOrientation, false},
    {0x0020, 0x0032, ImageAttribute::ImagePosition, false},
};
const ImageElement kImageElementsAfterOrientation[] = {
    {0x0018, 0x0080, ImageAttribute::RepetitionTime, false},
    {0x0018, 0x0081, ImageAttribute::EchoTime, false},
    {0x0018, 0x0020, ImageAttribute::ScanningSequence, false},
    {0x0018, 0x1314, ImageAttribute::FlipAngle, false},
    {0x0020, 0x1041, ImageAttribute::SliceLocation, false},
    {0x0008, 0x0032, ImageAttribute::AcquisitionTime, false},
    {0x0008, 0x0033, ImageAttribute::ImageTime, false},
    {0x0020, 0x4000, ImageAttribute::ImageComments, true},
    {0x0008, 0x1030, ImageAttribute::StudyDescription, true},
    {0x0008, 0x0023, ImageAttribute::DocumentDate, false},
    {0x0008, 0x0033, ImageAttribute::DocumentTime, false},
    {0x0040, 0xA491, ImageAttribute::CompleteFlag, false},
    {0x0040, 0xA492, ImageAttribute::CompleteDescription, true},
};

void readImageElements(const DataSetText& reader, ImageInfo& image, const ImageElement* begin,
                       const ImageElement* end) {
    for (const ImageElement* e = begin; e != end; ++e)
        image.setAttribute(e->attribute, e->converted ? reader.converted(e->group, e->element)
                                                      : reader.stored(e->group, e->element));
}

/// Table B: the series-level values of an image that comes without a series.
void readSeriesElements(const DataSetText& reader, ImageInfo& image) {
    image.setAttribute(ImageAttribute::SeriesNumber, reader.stored(0x0020, 0x0011));
    image.setAttribute(ImageAttribute::SeriesInstanceUid, reader.stored(0x0020, 0x000E));
    image.setAttribute(ImageAttribute::BodyPartExamined, reader.stored(0x0018, 0x0015));
    image.setAttribute(ImageAttribute::Modality, reader.stored(0x0008, 0x0060));
    image.setAttribute(ImageAttribute::ProtocolName, reader.converted(0x0018, 0x1030));
    image.setAttribute(ImageAttribute::SeriesDescription, reader.converted(0x0008, 0x103E));
    image.setAttribute(ImageAttribute::SeriesDate, reader.stored(0x0008, 0x0021));
    const std::string time = reader.paddedTime(0x0008, 0x0031);
    image.setAttribute(ImageAttribute::SeriesTime, time);
    image.setAttribute(ImageAttribute::SeriesTimeDisplay, util::convertTime(time, true));
}

} // namespace

namespace ImageDicomConvUtil {

void toImageInfo(const SFElementSet& dataSet, SeriesInfo* series, ImageInfo& image, bool noFrames) {
    const DataSetText reader(dataSet);
    readImageElements(reader, image, std::begin(kImageElements), std::end(kImageElements));
    std::string orientation = reader.stored(0x0020, 0x0035);
    if (orientation.empty())
        orientation = reader.stored(0x0020, 0x0037);
    image.setAttribute(ImageAttribute::ImageOrientation, orientation);
    readImageElements(reader, image, std::begin(kImageElementsAfterOrientation),
                      std::end(kImageElementsAfterOrientation));
    if (const SFElementSet* conceptName = dataSet.getSequenceItem(0x0040, 0xA043, 0)) {
        const DataSetText item(*conceptName);
        image.setAttribute(ImageAttribute::ConceptCode, item.stored(0x0008, 0x0100));
        image.setAttribute(ImageAttribute::ConceptName,
                           util::trimRight(conceptName->getString(0x0008, 0x0104, reader.charset())));
    }

    if (series) {
        image.copySeriesAttributes(series, true);
        if (isMovieSeries(series))
            image.setAttribute(ImageAttribute::ProtocolName, reader.stored(0x0018, 0x1030));
    } else {
        readSeriesElements(reader, image);
    }
    image.readDicomAttributes(dataSet, reader.charset(), true);
    const long frames = imagerec_internal::readLeadingInt(reader.stored(0x0028, 0x0008));
    image.setFrameCount(frames < 1 ? 1 : static_cast<int>(frames));
    image.completeAttributes();

    if (!series)
        return;
    series->addImage(&image);
    if (noFrames)
        return;
    for (int n = 1; n < image.getFrameCount(); ++n)
        series->addImage(image.createFrame(n));
}

void toSeriesInfo(const SFElementSet& dataSet, SeriesInfo& series) {
    const DataSetText reader(dataSet);
    series.setValue(SeriesColumn::SeriesIuid, reader.stored(0x0020, 0x000E));
    series.setValue(SeriesColumn::Bui, reader.stored(0x0018, 0x0015));
    series.setValue(SeriesColumn::SeriesDescription, reader.converted(0x0008, 0x103E));
    series.setValue(SeriesColumn::SeriesDate, reader.stored(0x0008, 0x0021));
    const std::string time = reader.paddedTime(0x0008, 0x0031);
    series.setValue(SeriesColumn::SeriesTime, time);
    series.setValue(SeriesColumn::SeriesTimeDisplay, util::convertTime(time, true));
    series.setValue(SeriesColumn::ModalityReceived, reader.stored(0x0008, 0x0060));
    series.setValue(SeriesColumn::ProtocolName, reader.converted(0x0018, 0x1030));
    series.setValue(SeriesColumn::SeriesNumber, reader.stored(0x0020, 0x0011));
    const std::string thickness = reader.stored(0x0018, 0x0050);
    const double value = imagerec_internal::readLeadingDouble(thickness);
    if (!thickness.empty() && value > 0)
        series.setValue(SeriesColumn::SliceThickness, util::formatDouble(value) + " mm");
    const auto* study = dynamic_cast<const StudyInfo*>(series.getParent());
    if (study && study->getSourceKind() == kSourceDicomPeer)
        series.setValue(SeriesColumn::ImageCount, reader.stored(0x0020, 0x1209));
}

} // namespace ImageDicomConvUtil

// An image record's ties to the series around it: the series columns it carries and the
// copies it adds to its series.

#include "core/text/DateUtil.h"
#include "imagerec/ImageRecordSeries.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "records/study/SeriesInfo.h"

namespace {

/// Gives the record, its frame records and its linked record to another study. A copy takes
/// its source's study; one that joins a series of another study must not keep it, since that
/// study may go first.
void moveToStudy(ImageInfo& image, StudyInfo* owner) {
    image.setOwner(owner);
    for (ImageInfo* frame : image.getFrames())
        if (frame && frame != &image)
            moveToStudy(*frame, owner);
    if (ImageInfo* linked = image.getLinkedImage(); linked && linked != &image)
        moveToStudy(*linked, owner);
}

} // namespace

namespace imagerec {

void copySeriesAttributes(ImageInfo& image, const SeriesInfo* series, bool withIds) {
    if (!series)
        return;
    if (withIds) {
        image.setAttribute(ImageAttribute::SeriesNumber, series->getValue(SeriesColumn::SeriesNumber).str());
        image.setAttribute(ImageAttribute::SeriesInstanceUid,
                           series->getValue(SeriesColumn::SeriesIuid).str());
    }
    image.setAttribute(ImageAttribute::BodyPartExamined, series->getValue(SeriesColumn::Bui).str());
    image.setAttribute(ImageAttribute::Modality, series->getValue(SeriesColumn::ModalityReceived).str());
    image.setAttribute(ImageAttribute::ProtocolName, series->getValue(SeriesColumn::ProtocolName).str());
    image.setAttribute(ImageAttribute::SeriesDescription,
                       series->getValue(SeriesColumn::SeriesDescription).str());
    image.setAttribute(ImageAttribute::Field61, series->getValue(SeriesColumn::SeriesDescription).str());
    image.setAttribute(ImageAttribute::SeriesDate, series->getValue(SeriesColumn::SeriesDate).str());
    image.setAttribute(ImageAttribute::SeriesTime, series->getValue(SeriesColumn::SeriesTime).str());
    image.setAttribute(ImageAttribute::SeriesTimeDisplay,
                       util::convertTime(series->getValue(SeriesColumn::SeriesTime).str(), true));
}

bool addImagesToSeries(const ImageInfo& target, const ImageInfoList& images) {
    SeriesInfo* series = target.findOwnSeries();
    if (!series)
        return false;
    for (ImageInfo* image : images) {
        if (!image)
            continue;
        ImageInfo* copy;
        {
            ImageInfoLocker locker(image);
            locker.lock(true);
            copy = new ImageInfo(*image, false, image->getSkipModalityLut());
        }
        moveToStudy(*copy, target.getOwner());
        series->addImage(copy);
    }
    return true;
}

} // namespace imagerec

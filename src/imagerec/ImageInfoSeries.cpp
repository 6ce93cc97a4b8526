#include "core/text/DateUtil.h"
#include "records/ImageInfo.h"
#include "records/SeriesInfo.h"

void ImageInfo::copySeriesAttributes(const SeriesInfo* series, bool withIds) {
    if (!series)
        return;
    if (withIds) {
        setAttribute(ImageAttribute::SeriesNumber, series->getValue(SeriesColumn::SeriesNumber));
        setAttribute(ImageAttribute::SeriesInstanceUid, series->getValue(SeriesColumn::SeriesIuid));
    }
    setAttribute(ImageAttribute::BodyPartExamined, series->getValue(SeriesColumn::Bui));
    setAttribute(ImageAttribute::Modality, series->getValue(SeriesColumn::ModalityReceived));
    setAttribute(ImageAttribute::ProtocolName, series->getValue(SeriesColumn::ProtocolName));
    setAttribute(ImageAttribute::SeriesDescription, series->getValue(SeriesColumn::SeriesDescription));
    setAttribute(ImageAttribute::Field61, series->getValue(SeriesColumn::SeriesDescription));
    setAttribute(ImageAttribute::SeriesDate, series->getValue(SeriesColumn::SeriesDate));
    setAttribute(ImageAttribute::SeriesTime, series->getValue(SeriesColumn::SeriesTime));
    setAttribute(ImageAttribute::SeriesTimeDisplay,
                 util::convertTime(series->getValue(SeriesColumn::SeriesTime), true));
}

#include "core/text/DateUtil.h"
#include "records/ImageInfo.h"
#include "records/SeriesInfo.h"

void ImageInfo::copySeriesAttributes(const SeriesInfo* series, bool withIds) {
    if (!series)
        return;
    if (withIds) {
        setAttribute(43, series->getValue(1));
        setAttribute(42, series->getValue(0));
    }
    setAttribute(44, series->getValue(2));
    setAttribute(45, series->getValue(3));
    setAttribute(46, series->getValue(4));
    setAttribute(47, series->getValue(8));
    setAttribute(61, series->getValue(8));
    setAttribute(48, series->getValue(9));
    setAttribute(49, series->getValue(10));
    setAttribute(50, util::convertTime(series->getValue(10), true));
}

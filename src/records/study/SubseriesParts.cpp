/*
 * Makes the parts a series is split into, numbers them and puts them in the series' place. newPart
 * clones the series, the caller fills the clone with images, name numbers it, and replaceByParts
 * or discardParts ends the split. Until then the series and its parts hold the same image
 * pointers, so both endings empty an image list before they delete its series.
 */
#include "records/study/internal/SubseriesParts.h"

#include <algorithm>

#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace subseries {

SeriesInfo* newPart(const SeriesInfo& series) {
    return series.clone(series.getParent());
}

void adopt(SeriesInfo& series, ImageInfo* image) {
    image->setProfile(series.getProfile());
    series.addImage(image);
}

void adoptAll(SeriesInfo& series, const std::vector<ImageInfo*>& images, bool reverse) {
    ImageInfoList list(false);
    list.assign(images.begin(), images.end());
    for (ImageInfo* image : list)
        image->setProfile(series.getProfile());
    series.addImages(list, reverse);
}

void name(SeriesInfo& series, int n) {
    // The new number is formed from the SeriesNumber the part holds now, and the images get the
    // same n as their split part.
    series.renumber(StudyInfo::formatSubSeriesNumber(series.getValue(SeriesColumn::SeriesNumber).str(), n),
                    n);
    for (ImageInfo* image : series.getImageList())
        image->setSplitPart(n);
}

void takeColumnsOfFirstImage(SeriesInfo& series) {
    // A series without images keeps the columns it has.
    const ImageInfo* first = series.getFirstImage();
    if (!first)
        return;
    static const std::pair<SeriesColumn, ImageAttribute> columns[] = {
        {SeriesColumn::Bui, ImageAttribute::BodyPartExamined},
        {SeriesColumn::ProtocolName, ImageAttribute::ProtocolName},
        {SeriesColumn::SeriesDescription, ImageAttribute::SeriesDescription},
        {SeriesColumn::SeriesDate, ImageAttribute::SeriesDate},
        {SeriesColumn::SeriesTime, ImageAttribute::SeriesTime},
        {SeriesColumn::SeriesTimeDisplay, ImageAttribute::SeriesTimeDisplay}};
    for (const auto& [column, attribute] : columns)
        series.setValue(column, first->getAttribute(attribute));
}

bool isMultiFrameImage(const ImageInfo& image) {
    return image.getFrames().size() > 1 || image.isMultiFrame();
}

bool isVideoSeries(const SeriesInfo& series) {
    return series.isMultiFrame() || series.isDeclaredMultiFrame();
}

void replaceByParts(StudyInfo& study, SeriesInfo* series, const std::vector<SeriesInfo*>& parts) {
    unsigned index = 0;
    // The series must be a child of the study: its position is found by pointer. With the series
    // at 2 and three parts, the parts go in at 2, 3 and 4, in order, ahead of the later children.
    while (index < study.getChildCount() && study.getChild(index) != series)
        ++index;
    study.takeChild(index);
    series->getImageList().clear();
    delete series;
    for (SeriesInfo* part : parts) {
        for (ImageInfo* image : part->getImageList())
            image->setProfile(part->getProfile());
        study.insertChild(index++, part);
    }
}

void discardParts(std::vector<SeriesInfo*>& parts) {
    for (SeriesInfo* part : parts) {
        // The images still belong to the series that was not split, so only the clones go.
        part->getImageList().clear();
        delete part;
    }
    parts.clear();
}

} // namespace subseries

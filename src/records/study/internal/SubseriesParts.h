#pragma once

#include <vector>

#include "records/study/ImageInfoList.h"

class ImageInfo;
class SeriesInfo;
class StudyInfo;

namespace subseries {

/// A copy of the series under its study, without images.
SeriesInfo* newPart(const SeriesInfo& series);
/// Adds the image to the series, which lends it its display profile.
void adopt(SeriesInfo& series, ImageInfo* image);
/// Adds the images (in reverse with the flag), lending them the series' profile.
void adoptAll(SeriesInfo& series, const std::vector<ImageInfo*>& images, bool reverse);
/// Names the series sub-series n ("<number>-n") and gives its images n.
void name(SeriesInfo& series, int n);
/// Sets columns 2, 4, 8, 9, 10 and 21 from the first image's attributes 44, 46 to 50.
void takeColumnsOfFirstImage(SeriesInfo& series);
/// An image with more than one frame record or the multi-frame flag.
bool isMultiFrameImage(const ImageInfo& image);
/// A series with its multi-frame or declared multi-frame flag.
bool isVideoSeries(const SeriesInfo& series);
/// Replaces the series at its place in the study by the parts (which then own the images) and
/// deletes it.
void replaceByParts(StudyInfo& study, SeriesInfo* series, const std::vector<SeriesInfo*>& parts);
/// Deletes parts that were not used; the images stay where they are.
void discardParts(std::vector<SeriesInfo*>& parts);

} // namespace subseries

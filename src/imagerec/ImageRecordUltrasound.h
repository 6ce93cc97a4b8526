#pragma once

class ImageAnnotationObject;
class ImageInfo;

// Echo images: the calibrated regions of the record's file and the left-ventricle phases
// ("qlv_ed", "qlv_es") paired across the images of its series.
namespace imagerec {

/// Reads the Sequence of Ultrasound Regions of the attached file into the record's regions;
/// for image-server studies then hands the stored phase outlines to the series.
void readUltrasoundRegions(ImageInfo& image);
/// Links a phase outline to the image, pairs it with the series' other phase and keeps a copy
/// as the series' entry for its phase.
void updateSeriesQlv(ImageInfo& image, ImageAnnotationObject* annotation);
/// Hands a point and a value to the outline of the annotation's phase: on its linked image,
/// else the series' entry.
void setQlvPoint(const ImageInfo& image, ImageAnnotationObject* annotation, int x, int y, double value);
/// Gives the partner of a phase outline the same label place: for the series' copy, the
/// outline of its phase on the image it was made from; for an outline on an image, the
/// series' copy of its phase. The offset (x, y) is taken at the rate.
void moveQlvLabel(const ImageInfo& image, ImageAnnotationObject* outline, int x, int y, double rate);

} // namespace imagerec

#pragma once

class SFElementSet;
class ImageInfo;
class SeriesInfo;
class StudyInfo;
class ImagePlane;
class dPoint;
namespace platform::gfx {
struct Size;
}

/// Turns one parsed data set (a file, or a C-FIND answer) into the records the lists show. A
/// missing element reads as an empty text and never fails a conversion.
namespace ImageDicomConvUtil {

/// Fills the image record; with a series, the series' columns are copied in and the image (and,
/// unless noFrames, one record per further frame) is added to it.
void toImageInfo(const SFElementSet& dataSet, SeriesInfo* series, ImageInfo& image, bool noFrames);
/// Fills the series columns.
void toSeriesInfo(const SFElementSet& dataSet, SeriesInfo& series);
/// Fills the study columns, including the reserved columns the local settings ("KyCommon.ini"
/// in the program folder, section "LOCALDB") name, then derives the display columns.
void toStudyInfo(const SFElementSet& dataSet, StudyInfo& study);

// Saving an image record as a DICOM data set.
/// The origin and unit row and column directions of a W × H image as shown at the rotation
/// (90, 180, 270 clockwise) and mirror; corner (0, 0) of the plane is position. Unrotated and
/// unmirrored, the outputs keep what the caller preset.
void computeDisplayedPlane(platform::gfx::Size size, int rotation, bool mirror, const ImagePlane& plane,
                           const dPoint& position, dPoint& rowDirection, dPoint& columnDirection,
                           dPoint& origin);

} // namespace ImageDicomConvUtil

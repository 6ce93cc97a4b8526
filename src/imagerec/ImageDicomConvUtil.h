#pragma once

#include <cstdint>
#include <string>

class CTagDic;
class SFDicomFile;
class SFElementSet;
class LogWriter;
class ImageInfo;
class SeriesInfo;
class StudyInfo;
class ImagePlane;
class dPoint;
namespace platform::gfx {
struct Size;
}
namespace util {
class SyncDataBuffer;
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
/// An element's text as the converters read the texts they store unconverted: as stored,
/// untrimmed; a value that is not UTF-8 (bytes of a file's own character set) read through
/// the file's character set, as the program's texts are UTF-8.
std::string storedText(const SFElementSet& dataSet, std::uint16_t group, std::uint16_t element);

// Burned-in pixel data: the pixels as the record shows them, annotations painted in.
/// Writes the Image Pixel module and Pixel Data of the image (for a multi-frame image its
/// first frame record; each frame is found with findFrame, split-aware when newSeries) and
/// the transfer syntax of endian, uncompressed. A MONOCHROME1 image is written inverted as
/// MONOCHROME2 when toMonochrome2, else as MONOCHROME1 with the painted levels inverted.
/// False, the target partly written, without a pixel image, for a missing frame record or a
/// frame that cannot be rendered.
bool writeBurnedInPixels(SFDicomFile* target, int endian, ImageInfo* image, bool toMonochrome2,
                         bool newSeries, bool split);
/// Fills output with the frame's pixels packed without row padding: for a study of source kind
/// 4 rotated and mirrored as shown, with its annotations and perfusion regions painted in;
/// otherwise unrotated and without annotations. A pixel image missing is loaded through the
/// image source (split is the load option) and released again before returning.
bool renderFrameWithAnnotations(const CTagDic* dictionary, util::SyncDataBuffer& output, ImageInfo& frame,
                                bool invert, bool keepMonochrome1, bool split);

// Saving an image record as a DICOM data set.
/// Fills target (written afterwards as a file) from the image, its own DICOM file and its
/// study: identity, patient, study and series elements, the geometry as displayed, the pixel
/// data (burned in, or the stored encoded data fetched again for a compressed target), the
/// transfer syntax of endian (0 implicit, 1 explicit little, 2 explicit big) and, with
/// writeShutter, the display shutter. An untrusted icon is replaced by raw pixels or removed,
/// with the findings in logger (may be null). False when the pixel data cannot be produced;
/// the target is then partly filled and must not be written.
bool save(LogWriter* logger, SFDicomFile* target, int endian, ImageInfo* image, bool toMonochrome2,
          bool newSeries, bool writeShutter, bool split);
/// The process-wide switch (on at start) that lets save write Patient Comments.
void setWritePatientComments(bool write);
/// The origin and unit row and column directions of a W × H image as shown at the rotation
/// (90, 180, 270 clockwise) and mirror; corner (0, 0) of the plane is position. Unrotated and
/// unmirrored, the outputs keep what the caller preset.
void computeDisplayedPlane(platform::gfx::Size size, int rotation, bool mirror, const ImagePlane& plane,
                           const dPoint& position, dPoint& rowDirection, dPoint& columnDirection,
                           dPoint& origin);
/// The stored edges (0 top, 1 bottom, 2 left, 3 right) that the shown right and bottom edges of
/// an image show at the rotation and mirror of computeDisplayedPlane: what the shown rows and
/// columns run towards, and so the Patient Orientation letters of the shown image.
void displayedEdges(int rotation, bool mirror, int& rightEdge, int& bottomEdge);

} // namespace ImageDicomConvUtil

#pragma once

#include <string>

class ImageInfo;
class ImageInfoList;
class IniFile;
class LogWriter;
class SeriesInfo;
class SFDicomFile;

// The image record among the series of its study, and written out: as a media index line and
// as a DICOM data set.
namespace imagerec {

/// Copies the series columns into the attributes; with withIds also the series number and UID.
void copySeriesAttributes(ImageInfo& image, const SeriesInfo* series, bool withIds);
/// Adds a copy of each listed record to the target's series of its owning study; the copies
/// belong to that study. False when the series is not there.
bool addImagesToSeries(const ImageInfo& target, const ImageInfoList& images);
/// Stores the image's 40-field line under its SOP Instance UID in the section named by the
/// owning study's column 0; text fills field 37. False without an owning study, for a key that
/// is not a UID, a section name with a line break, or when the store refuses it.
bool writeMediaIndexLine(const ImageInfo& image, IniFile& ini, const std::string& text);
/// Writes the image, frames included, into target through a working copy whose pixels are
/// loaded with the target's dictionary. endian: 0 implicit, 1 explicit little, 2 explicit big.
/// retry: an image-server study whose load fails is loaded again through the attribute header.
/// split: the frame records of a multi-frame image also join this image's series.
bool exportToDicom(ImageInfo& image, LogWriter* log, SFDicomFile* target, int endian, bool toMonochrome2,
                   bool retry, bool newSeries, bool writeShutter, bool split);

} // namespace imagerec

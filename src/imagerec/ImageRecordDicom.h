#pragma once

#include <cstdint>
#include <string>

class CTagDic;
class ImageInfo;
class LogWriter;
class MultibyteCtrl;
class SFDicomFile;
class SFElementSet;
class ZubStream;

// The image record's DICOM object: attaching it, the record's texts and tables read from it,
// the pixel image built from it and the texts of its elements.
namespace imagerec {

/// Attaches a file (one reference held by the record) and fills the file header and the
/// attributes from it; null drops the record's file.
void setDicom(ImageInfo& record, SFDicomFile* file);
/// Attaches a file and rebuilds the attribute header and the attributes from it.
void resetFromDicom(ImageInfo& record, SFDicomFile* file);
/// Takes the attributes, tables, shutter, b-value, teeth, private header and (rebuild)
/// laterality and view from a data set.
void readDicomAttributes(ImageInfo& record, SFDicomFile* file, bool rebuild);
/// The same for a data set and its character-set converter (null: texts as stored).
void readDicomAttributes(ImageInfo& record, const SFElementSet& set, const MultibyteCtrl* charset,
                         bool rebuild);
/// Brings a freshly filled record's orientation labels, spacings and mammography parameters
/// up to date.
void completeAttributes(ImageInfo& record);

/// Builds the pixel image of the record's frame from its DICOM object, the pixels taken from
/// the data set or, when given, from pixelStream (pixelLength bytes, for a data set that holds
/// none). True when the record has a pixel image afterwards, or when its class needs no pixel
/// data and it has none; on failure the record's error code and text say why.
bool loadImage(ImageInfo& record, LogWriter* log, ZubStream* pixelStream, std::uint64_t pixelLength);

/// The display text of an element of the record's file, named by its tag or, when path is not
/// empty, by a tag path "GGGGEEEE[:item]>...>GGGGEEEE" through sequence items. Dates and times
/// are converted in the given direction; with applyFormat the dictionary's format item for
/// (group, element) shapes the text. Empty without a file or a matching element.
std::string getTagText(const ImageInfo& record, std::uint16_t group, std::uint16_t element,
                       const CTagDic* dictionary, bool toDisplay, bool applyFormat,
                       const std::string& path = {});

} // namespace imagerec

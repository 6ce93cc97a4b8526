#pragma once

#include <string>

class CTagDic;
class ImageInfo;
class LocalImageCache;
class LogWriter;

/// Load modes of the local image store: 0 choose (thumbnail), 1 the JPEG file, 2 the DICOM file.
/// Any mode other than 2 reads the JPEG file.
enum LocalLoadMode : int { kLoadChoose = 0, kLoadJpeg = 1, kLoadDicom = 2 };

/// Loads an image of local storage (local database, media, files of DICOM peers): its DICOM or
/// JPEG file, optionally through the cache, with files on network or optical media copied into
/// memory first, one header shared by the frames of a multi-frame file, and the stored
/// annotations of the ".at5" file beside it. Failures raise ZubReadException.
void getLocalImage(LogWriter* logger, const CTagDic* dictionary, LocalImageCache* cache, ImageInfo& image,
                   int mode);

/// The annotation file of an image read from path: its own annotation path when set, else the
/// path's folder and base name + "." + the frame number ("0" when empty) + ".at5". Empty when
/// the frame number is not digits only (no annotation file is read then).
std::string annotationFilePath(const ImageInfo& image, const std::string& path);

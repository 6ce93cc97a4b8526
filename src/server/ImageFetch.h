#pragma once

// Image fetch: the pixels, DICOM header, display look-up table and stored annotations of one
// image record, from the image server, a DICOMweb server or local storage, whatever the study
// came from. Failures arrive as ZubReadException.

class CTagDic;
class ImageInfo;
class LocalImageCache;
class LogWriter;
class ZubRequester;

/// The image types of a fetch (the letter each sends).
enum ImageType : int {
    kImageThumbnail = 0, ///< "S", a JPEG answer
    kImageFull = 1,      ///< "N", a JPEG answer
    kImageDicom = 2,     ///< "D", the DICOM file
    kImageHeader = 3,    ///< "G", the DICOM header
    kImageL = 4,
    kImageAnnotation = 5, ///< "P"
    kImageM = 6,
    kImageA = 7,
};

/// Loads the image and its frame and linked records, holding the image's lock. A negative read
/// buffer size takes the requester's.
void loadImage(LogWriter* logger, const CTagDic* dictionary, LocalImageCache* cache, ImageInfo& image,
               int type, bool withHeader, bool withLut, bool withAnnotations, int readBufferSize);
/// One image of an image-server or DICOMweb study; requester may be null (DICOMweb).
void fetchServerImage(LogWriter* logger, const CTagDic* dictionary, ZubRequester* requester, ImageInfo& image,
                      int type, bool withHeader, bool withLut, bool withAnnotations, int readBufferSize);
/// Attaches the DICOM header to the image and its frames; false when the DICOMweb metadata
/// request or both server header requests fail.
bool loadDicomHeader(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image);
/// Attaches the header of an image the server names by its any-path.
bool fetchAnyPathHeader(LogWriter* logger, const CTagDic* dictionary, ZubRequester& requester, int type,
                        int readBufferSize, ImageInfo& image);

/// The requester of the image's study: its image server, or the ThinSlice server for a
/// ThinSlice image; null when none.
ZubRequester* imageRequester(const ImageInfo& image);

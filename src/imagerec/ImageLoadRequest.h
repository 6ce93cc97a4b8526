#pragma once

class CTagDic;
class ImageInfo;
class LocalImageCache;
class LogWriter;

/// One request to an image source: the record to load, the dictionary to parse with and what
/// to fetch. A source that loads the frame records and the linked record passes each the same
/// request through `forImage`.
struct ImageLoadRequest {
    /// What the request asks for.
    enum ImageType : int {
        /// Nothing to do when the record already shows a bitmap or a pixel image.
        kThumbnail = 0,
        /// The image server's JPEG rendition.
        kRendered = 1,
        /// The DICOM pixels; nothing to do when a pixel image exists.
        kDicomPixels = 2,
    };

    ImageInfo& image;
    const CTagDic& dictionary;
    int imageType = kDicomPixels;
    LogWriter* log = nullptr;
    /// An optional in-memory cache of local files.
    LocalImageCache* cache = nullptr;
    /// What an image server should send along.
    bool withHeader = false;
    bool withLut = false;
    bool withAnnotations = false;
    /// The read buffer of server requests, negative for the requester's own.
    int bufferSize = -1;

    /// The same request for another record.
    ImageLoadRequest forImage(ImageInfo& other) const {
        return {other, dictionary, imageType, log, cache, withHeader, withLut, withAnnotations, bufferSize};
    }
};

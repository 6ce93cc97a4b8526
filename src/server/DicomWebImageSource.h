#pragma once

#include <memory>
#include <string>

class CTagDic;
class DicomWeb;
class ImageInfo;
class LogWriter;
class SFDicomFile;

/// What image fetch asks of a DICOMweb server: the WADO-RS instance, pixel and metadata
/// retrievals and the thumbnail routes. `DicomWeb`, in the DICOMweb client above this library,
/// implements it; an image server's requester holds one as its DICOMweb companion, and a
/// DICOMweb study names its own through `StudyInfo::getDicomWeb`.
class DicomWebImageSource {
public:
    virtual ~DicomWebImageSource() = default;

    /// True when a WADO-RS client exists and can serve the image.
    virtual bool canRetrieve(const ImageInfo& image) const = 0;
    /// The whole instance over WADO-RS; null on failure.
    virtual std::unique_ptr<SFDicomFile> retrieveDicomFile(const ImageInfo& image, CTagDic& dictionary,
                                                           LogWriter* logger) = 0;
    /// The instance over WADO-RS into a file; nothing without a WADO-RS client.
    virtual void retrieveToFile(const ImageInfo& image, LogWriter* logger, const std::string& path) = 0;
    /// The image's pixel data over WADO-RS into the record; false without a client or on failure.
    virtual bool retrieveImage(ImageInfo& image, LogWriter* logger) = 0;
    /// Fills the object with the instance's metadata; false on failure.
    virtual bool retrieveMetadata(const ImageInfo& image, LogWriter* logger, SFDicomFile& target) = 0;

    virtual bool hasUriThumbnail(const ImageInfo& image) const = 0;
    virtual void fetchUriThumbnail(ImageInfo& image, LogWriter* logger) = 0;
    virtual bool hasRenderedFrameThumbnail(const ImageInfo& image) const = 0;
    virtual void fetchRenderedFrameThumbnail(ImageInfo& image, CTagDic& dictionary, LogWriter* logger) = 0;
    virtual bool hasQidoThumbnail(const ImageInfo& image) const = 0;
    virtual void fetchQidoThumbnail(ImageInfo& image, LogWriter* logger) = 0;
    /// True when thumbnails come from the image server's xJpeg service.
    virtual bool isXJpegThumbnail() const = 0;
    /// The matrix size sent as "&matrics=".
    virtual int getThumbnailMatrix() const = 0;

    /// The image side of a DICOMweb study's server. The DICOMweb client sets the resolver when
    /// it is linked (a study's record knows its server only by the forward-declared type).
    using Resolver = DicomWebImageSource* (*)(DicomWeb* server);
    static void setResolver(Resolver resolver);
    /// Null for a null server or while no resolver is set.
    static DicomWebImageSource* of(DicomWeb* server);
};

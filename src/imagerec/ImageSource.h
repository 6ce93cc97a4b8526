#pragma once

#include <memory>

#include "imagerec/ImageLoadRequest.h"

class CTagDic;
class ImageInfo;
class LogWriter;
class SFDicomFile;

/// Where the pixels and DICOM files of image records come from. The records themselves only
/// know their study's source kind; the libraries above them (the image server client, the
/// DICOMweb client) install a source that reaches their peers, and every caller goes through
/// `ImageSource::current()`.
///
/// The built-in source serves studies whose files the client holds (source kinds 2 to 4): it
/// reads the record's DICOM file (`ImageInfo::getDicomPath`), attaches it (`imagerec::setDicom`)
/// and builds the pixel image (`imagerec::loadImage`). A source installed later usually keeps
/// the one `install` hands back and passes it the studies it does not serve itself.
///
/// Every operation runs on the caller's thread; implementations must be usable from several
/// threads at once (the display thread and analysis workers).
class ImageSource {
public:
    virtual ~ImageSource() = default;

    /// Loads the request's record's pixel image, then those of its frame records that have none,
    /// then its linked record, each locked while it is loaded. Failures throw
    /// `ZubReadException` (a `std::exception`) and leave the record without a pixel image.
    virtual void loadImage(const ImageLoadRequest& request) = 0;

    /// The image's whole DICOM file, parsed with the dictionary; null when it cannot be had
    /// (failures are logged, never thrown). fileType 3 asks for the header only, 1 for a file
    /// built from the server's per-frame JPEG images, anything else (2) for the stored file.
    /// The caller owns the result; to attach it to a record, hand over the pointer
    /// (`imagerec::setDicom(record, file.release())` leaves the record its only holder).
    virtual std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                             ImageInfo& image, int fileType) = 0;

    /// True when the image's frames are fetched one by one from a DICOMweb server (WADO-RS
    /// frame retrieval); false for every other source.
    virtual bool isRetrieveFrame(const ImageInfo& image) const = 0;
    /// Fetches the image's frames (or bulk data) into the record; false on failure or when the
    /// source has no frame retrieval.
    virtual bool retrieveFrames(ImageInfo& image, LogWriter* log) = 0;

    /// Makes source the process's current one and returns the one it replaces; null puts the
    /// built-in local source back. Safe to call while other threads use the previous source:
    /// they hold their own reference.
    static std::shared_ptr<ImageSource> install(std::shared_ptr<ImageSource> source);
    /// The current source; never null.
    static std::shared_ptr<ImageSource> current();
};

/// The built-in source: local DICOM files only.
class LocalImageSource : public ImageSource {
public:
    /// Reads the DICOM file of the record (and of each frame and the linked record) and builds
    /// its pixel image. Frames without their own path share the record's file. The cache is
    /// not used. Throws `ZubReadException` with "No existing file" for an empty path, "Cannot
    /// open the file: <path>" for an unreadable one and the record's error text when the pixels
    /// cannot be built.
    void loadImage(const ImageLoadRequest& request) override;
    /// The record's DICOM file read whole (header only for fileType 3); null for an empty path
    /// or a file that cannot be read (logged at level 2).
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                     ImageInfo& image, int fileType) override;
    bool isRetrieveFrame(const ImageInfo&) const override { return false; }
    bool retrieveFrames(ImageInfo&, LogWriter*) override { return false; }
};

#pragma once

#include <memory>

#include "imagerec/ImageSource.h"

class DicomWeb;

/// The image source of studies found on a DICOMweb server: their thumbnails come the way the
/// server is set to (WADO-URI, WADO-RS rendered or thumbnail, the image itself, the QIDO-RS
/// inline thumbnail), their pixels over WADO-RS (the metadata as header, then the frame, else
/// the whole instance), their frames one by one when the server retrieves frames. Images of other
/// studies go to the source it was installed over.
class DicomWebSource : public ImageSource {
public:
    explicit DicomWebSource(std::shared_ptr<ImageSource> next);

    /// Installs a DICOMweb source over the current one, once per process.
    static void install();

    void loadImage(const ImageLoadRequest& request) override;
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                     ImageInfo& image, int fileType) override;
    bool isRetrieveFrame(const ImageInfo& image) const override;
    bool retrieveFrames(ImageInfo& image, LogWriter* log) override;

    /// The DICOMweb server of the image's study; null for a study found elsewhere.
    static DicomWeb* serverOf(const ImageInfo& image);

private:
    /// One record: a thumbnail way when asked for a thumbnail, else the pixels.
    void loadOne(LogWriter* log, const CTagDic& dictionary, DicomWeb& server, ImageInfo& image,
                 int imageType);
    void loadPixels(LogWriter* log, const CTagDic& dictionary, DicomWeb& server, ImageInfo& image);

    std::shared_ptr<ImageSource> m_next;
};

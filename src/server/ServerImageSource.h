#pragma once

#include <memory>

#include "imagerec/ImageSource.h"

/// The image source of the image server client: images of image-server and DICOMweb studies
/// are fetched over the network, every other study's from local storage (the local image store
/// with its side bitmaps, JPEG renditions, shared multi-frame headers and annotation files).
/// Frame retrieval belongs to the DICOMweb client: it is passed to the source this one replaced.
class ServerImageSource : public ImageSource {
public:
    explicit ServerImageSource(std::shared_ptr<ImageSource> previous) : m_previous(std::move(previous)) {}

    void loadImage(const ImageLoadRequest& request) override;
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                     ImageInfo& image, int fileType) override;
    bool isRetrieveFrame(const ImageInfo& image) const override;
    bool retrieveFrames(ImageInfo& image, LogWriter* log) override;

    /// Makes it the process's image source, keeping the current one for frame retrieval;
    /// nothing when it already is the current one.
    static void install();

private:
    std::shared_ptr<ImageSource> m_previous;
};

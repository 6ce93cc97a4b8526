/*
 * Routes image loading and DICOM file requests to the server fetch functions, and frame retrieval
 * to the source that was current before install.
 */
#include "server/ServerImageSource.h"

#include "dicom/SFDicomFile.h"
#include "server/ImageFetch.h"
#include "server/ImageFileRetrieval.h"

// The leading :: picks the free function; a plain loadImage would find this member, which takes a
// single request.
void ServerImageSource::loadImage(const ImageLoadRequest& request) {
    ::loadImage(request.log, &request.dictionary, request.cache, request.image, request.imageType,
                request.withHeader, request.withLut, request.withAnnotations, request.bufferSize);
}

std::unique_ptr<SFDicomFile> ServerImageSource::fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                                    ImageInfo& image, int fileType) {
    return getDicomFile(log, &dictionary, image, fileType);
}

bool ServerImageSource::isRetrieveFrame(const ImageInfo& image) const {
    // With no earlier source the answer is false, so no image counts as a frame to retrieve.
    return m_previous != nullptr && m_previous->isRetrieveFrame(image);
}

bool ServerImageSource::retrieveFrames(ImageInfo& image, LogWriter* log) {
    return m_previous != nullptr && m_previous->retrieveFrames(image, log);
}

void ServerImageSource::install() {
    // Once per process: the source made here keeps the one it replaces, and a later source
    // (the DICOMweb client's) wraps this one likewise.
    std::shared_ptr<ImageSource> previous = ImageSource::current();
    // While this source is current, a repeated call would otherwise wrap it in a second one.
    if (std::dynamic_pointer_cast<ServerImageSource>(previous))
        return;
    ImageSource::install(std::make_shared<ServerImageSource>(std::move(previous)));
}

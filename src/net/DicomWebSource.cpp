/*
 * Sits in front of the image source that was current before it and takes over only images whose
 * study has a DICOMweb server; all other calls pass to that next source unchanged. A load request
 * is widened to the related records, each locked and loaded in turn, first by a thumbnail way if
 * one was asked for and otherwise as pixels. Pixel loading tries metadata plus frame first and the
 * whole instance second. Failures there leave as ZubReadException.
 */
#include "net/DicomWebSource.h"
#include "imagerec/ImageRecordDicom.h"

#include <mutex>

#include "core/files/LogWriter.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "net/DicomWeb.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr int kHeaderOnly = 3;

CTagDic& writable(const CTagDic& dictionary) {
    // The WADO-RS client parses with the dictionary and never changes it.
    return const_cast<CTagDic&>(dictionary);
}

} // namespace

DicomWebSource::DicomWebSource(std::shared_ptr<ImageSource> next) : m_next(std::move(next)) {}

// The current source is read before the new one is installed, as it becomes the next in the chain.
// The once flag matters because a second run would put a DicomWebSource on top of another.
void DicomWebSource::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The source it replaces serves every study that did not come from a DICOMweb server.
        auto source = std::make_shared<DicomWebSource>(ImageSource::current());
        ImageSource::install(source);
    });
}

DicomWeb* DicomWebSource::serverOf(const ImageInfo& image) {
    const StudyInfo* study = image.getOwner();
    return study && study->getSourceKind() == kSourceDicomWeb ? study->getDicomWeb() : nullptr;
}

void DicomWebSource::loadImage(const ImageLoadRequest& request) {
    ImageInfo& image = request.image;
    DicomWeb* server = serverOf(image);
    if (!server) {
        m_next->loadImage(request);
        return;
    }
    // The requested image comes first, then its frames that have no pixels yet, then the linked
    // image. An exception from one record ends the loop, so the records after it stay unloaded.
    std::vector<ImageInfo*> records = {&image};
    for (ImageInfo* frame : image.getFrames())
        if (frame && !frame->hasImage())
            records.push_back(frame);
    if (ImageInfo* linked = image.getLinkedImage())
        records.push_back(linked);
    for (ImageInfo* record : records) {
        // The lock is taken before loadOne checks what the record already holds, so that check and
        // the load that follows happen under the same lock.
        ImageInfoLocker lock(record);
        lock.lock(true);
        loadOne(request.log, request.dictionary, *server, *record, request.imageType);
    }
}

// The three thumbnail checks exclude each other, since they stand for types 1 to 3, 4 and 5. If
// none applies, as with type 0, a thumbnail request falls through to the full pixels. Existing
// pixels end a kDicomPixels request early, while other non-thumbnail types load again.
void DicomWebSource::loadOne(LogWriter* log, const CTagDic& dictionary, DicomWeb& server, ImageInfo& image,
                             int imageType) {
    if (imageType == ImageLoadRequest::kThumbnail) {
        if (image.hasBitmapOrImage())
            return;
        if (server.canWadoThumbnail(&image)) {
            server.retrieveThumbnail(&image, log);
            return;
        }
        if (server.canDicomThumbnail(&image)) {
            server.retrieveDicomThumbnail(&image, writable(dictionary), log);
            return;
        }
        if (server.canQidoThumbnail(&image)) {
            server.retrieveQidoThumbnail(&image, log);
            return;
        }
    } else if (imageType == ImageLoadRequest::kDicomPixels && image.hasImage()) {
        return;
    }
    loadPixels(log, dictionary, server, image);
}

void DicomWebSource::loadPixels(LogWriter* log, const CTagDic& dictionary, DicomWeb& server,
                                ImageInfo& image) {
    if (!server.canRetrieve(&image))
        throw ZubReadException("no DICOMweb retrieval for the image");
    // The frame is loaded only into an image that has a header, so the metadata comes first. If it
    // cannot be fetched, the image stays without a header and the whole instance is tried instead.
    if (!image.getDicom()) {
        auto header = std::make_unique<SFDicomFile>(&dictionary);
        if (server.retrieveMetadata(&image, log, header.get()))
            imagerec::setDicom(image, header.release());
    }
    if (image.getDicom() && server.retrieveImage(&image, log))
        return;
    // No usable frame: the whole instance, with its own pixels.
    std::unique_ptr<SFDicomFile> file = server.retrieveDicomFile(image, writable(dictionary), log);
    if (!file)
        throw ZubReadException("failed to retrieve.");
    // release() hands the file to the image, replacing the header set above, and the pixels are
    // then decoded from it. This has to precede imagerec::loadImage, which is given only the
    // image.
    imagerec::setDicom(image, file.release());
    if (!imagerec::loadImage(image, log, nullptr, 0))
        throw ZubReadException(image.getLastError());
}

std::unique_ptr<SFDicomFile> DicomWebSource::fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                                 ImageInfo& image, int fileType) {
    DicomWeb* server = serverOf(image);
    if (!server)
        return m_next->fetchImageDicomFile(log, dictionary, image, fileType);
    // A header request ends with null when the metadata fails; it does not go on to download the
    // whole instance as loadPixels does.
    if (fileType == kHeaderOnly) {
        auto header = std::make_unique<SFDicomFile>(&dictionary);
        if (server->retrieveMetadata(&image, log, header.get()))
            return header;
        return nullptr;
    }
    return server->retrieveDicomFile(image, writable(dictionary), log);
}

bool DicomWebSource::isRetrieveFrame(const ImageInfo& image) const {
    const DicomWeb* server = serverOf(image);
    return server ? server->isRetrieveFrame() : m_next->isRetrieveFrame(image);
}

bool DicomWebSource::retrieveFrames(ImageInfo& image, LogWriter* log) {
    DicomWeb* server = serverOf(image);
    // The records fetch frames without a log.
    return server ? server->retrieveFrames(&image, nullptr) : m_next->retrieveFrames(image, log);
}

/*
 * Hands out an image as a new DICOM object, or writes its file to a path, instead of loading it
 * into the record. getDicomFile chooses by source first (DICOMweb, local file, image server), and
 * for the image server the type then selects the header, the whole file or an assembly from JPEG
 * frames. Its image-server helpers turn request failures into a log line and a null result.
 * saveImageFile works the other way round: it returns nothing and lets failures reach the caller
 * as exceptions.
 */
#include "server/ImageFileRetrieval.h"

#include <exception>
#include <filesystem>

#include "core/files/LogWriter.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/ZubFile.h"
#include "core/transfer/FileTransfer.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/DicomFileResultHandler.h"
#include "server/DicomWebImageSource.h"
#include "server/FileSaveHandler.h"
#include "server/ImageFetch.h"
#include "server/ImageRequest.h"
#include "server/JpegFileResultHandler.h"
#include "server/LocalImageStore.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace {

using namespace imagerequest;

// A null logger drops the message, so callers need no test of their own.
void logWarning(LogWriter* logger, const std::string& text) {
    if (logger)
        logger->write(2, text);
}

// In a registered study this is decided image by image. A server copy is then never looked for
// locally: if it has no requester, getDicomFile returns null.
bool fromServer(const StudyInfo& study, const ImageInfo& image) {
    return study.getSourceKind() == kSourceImageServer ||
           (study.getSourceKind() == kSourceRegistered && image.isServerCopy());
}

/// The header through the server's header request; null (logged) on failure.
std::unique_ptr<SFDicomFile> imageFileRetrievalServerHeader(LogWriter* logger, const CTagDic* dictionary,
                                                            ZubRequester& requester, const StudyInfo& study,
                                                            const ImageInfo& image) {
    // Makes one attempt only; unlike the header load of image fetch, it does not fall back to the
    // whole file.
    auto file = std::make_unique<SFDicomFile>(dictionary);
    try {
        DicomFileResultHandler handler(logger, file.get(), true);
        const std::string identity = identityBlock(requester, study, image);
        // An old server is asked for the header as image type "G" at the image's position; other
        // servers have a request for it, which takes no position.
        if (isOldServer(requester))
            requester.request("getImage",
                              identity + "&position=" + image.getAttribute(4) + "&imageType=G&" +
                                  disc(requester, image) + language(),
                              handler);
        else
            requester.request("getDicomTag", identity + "&" + disc(requester, image), handler);
        return file;
    } catch (const std::exception& e) {
        logWarning(logger, serverMessage(kMsgSopTagFailed, image.getAttribute(0), e.what()));
    }
    return nullptr;
}

/// The transfer syntax of frames of a codec kind; empty: leave it.
const char* syntaxOf(int codecKind, int compression) {
    // An empty result keeps the syntax that came with the header. Kind 1 names JPEG Baseline only
    // for compression 0; with compression 3, say, fromJpegFrames also starts from kind 1, but the
    // syntax is left alone.
    switch (codecKind) {
    case 1:
        return compression == 0 ? uids::kJPEGBaseline8Bit : "";
    case 2:
        return uids::kJPEGExtended12Bit;
    case 5:
        return uids::kJPEG2000;
    case 6:
        return uids::kJPEGLSLossless;
    default:
        return "";
    }
}

/// A DICOM object whose pixel data are the server's JPEG frames, one fragment each; null
/// (logged) when the header or any frame fails.
std::unique_ptr<SFDicomFile> fromJpegFrames(LogWriter* logger, const CTagDic* dictionary,
                                            ZubRequester& requester, const StudyInfo& study,
                                            ImageInfo& image) {
    std::unique_ptr<SFDicomFile> file =
        imageFileRetrievalServerHeader(logger, dictionary, requester, study, image);
    if (!file)
        return nullptr;
    // Any pixel data element from the header answer has to go before the frames are added as the
    // new pixel data.
    file->removeElement(tags::kPixelData);
    const int compression = image.getCompressionType();
    // Compression 1 gives kind 2, compression 2 gives kind 5, and everything else gives kind 1.
    // Compression 2 thus leads to the JPEG 2000 syntax, provided the handler still reports kind 5
    // afterwards.
    const int kind = compression == 1 ? 2 : compression == 2 ? 5 : 1;
    // One handler serves all the frames and writes to the same object, so it has to live outside
    // the loop.
    JpegFileResultHandler handler(logger, file.get(), kind);
    const int frames = std::max(1, image.getFrameCount());
    // The position sent is the frame index, not attribute 4 as in the other requests: three frames
    // are asked for as 0, 1 and 2, in the order they are to have in the file.
    for (int i = 0; i < frames; ++i) {
        try {
            requester.request("getImage",
                              identityBlock(requester, study, image) + "&position=" + std::to_string(i) +
                                  "&imageType=N&" + disc(requester, image) + language(),
                              handler);
        } catch (const std::exception& e) {
            // A file with fewer frames than it announces is never handed on.
            logWarning(logger, serverMessage(kMsgFrameJpegFailed, image.getAttribute(0), e.what()));
            return nullptr;
        }
    }
    // Asked after the loop, because the handler's codec kind, not the one it was started with,
    // decides the syntax.
    if (const std::string syntax = syntaxOf(handler.getCodecKind(), compression); !syntax.empty())
        file->setTransferSyntaxUID(syntax);
    return file;
}

// Attribute 33 decides how the image is named to the server: by its any-path when set, otherwise
// by identity and position with image type "D".
std::unique_ptr<SFDicomFile> wholeServerFile(LogWriter* logger, const CTagDic* dictionary,
                                             ZubRequester& requester, const StudyInfo& study,
                                             const ImageInfo& image) {
    auto file = std::make_unique<SFDicomFile>(dictionary);
    try {
        DicomFileResultHandler handler(logger, file.get(), false);
        if (!image.getAttribute(33).empty())
            requester.request("getAnyPath", anyPath(requester, image), handler);
        else
            requester.request("getImage",
                              identityBlock(requester, study, image) + "&position=" + image.getAttribute(4) +
                                  "&imageType=D&" + disc(requester, image) + language(),
                              handler);
        return file;
    } catch (const std::exception& e) {
        logWarning(logger, serverMessage(kMsgSopDicomFailed, image.getAttribute(0), e.what()));
    }
    return nullptr;
}

/// A local file: parsed in place, or read whole into memory first from network and optical
/// media; null (logged) when it cannot be read.
std::unique_ptr<SFDicomFile> localFile(LogWriter* logger, const CTagDic* dictionary, const ImageInfo& image,
                                       int type) {
    const std::string& path = image.getDicomPath();
    if (path.empty())
        return nullptr;
    std::unique_ptr<ZubLocalFile> input;
    try {
        // Opening throws when the file cannot be had; that becomes a log line and null, in keeping
        // with the other helpers.
        input = std::make_unique<ZubLocalFile>(path, ZubLocalFile::Mode::Read);
    } catch (const std::exception&) {
        logWarning(logger, serverMessage(kMsgPathDicomFailed, path));
        return nullptr;
    }
    // The stream works on the raw pointer, so input must outlive it. Declaring input first ensures
    // this, as locals are destroyed in reverse order.
    FileZubStream stream(input.get(), true, false);
    const std::uint64_t length = input->getLength();
    auto file = std::make_unique<SFDicomFile>(dictionary);
    const bool headerOnly = type == kDicomHeaderOnly;
    // The read finishes before the move, since the condition of ?: is evaluated first. A failed
    // parse destroys the object and gives null.
    if (canReadFileInPlace(path))
        return file->read(stream, length, headerOnly, nullptr, logger, nullptr) ? std::move(file) : nullptr;
    MemZubStream memory;
    if (!memory.loadFromStream(stream, length)) {
        logWarning(logger, serverMessage(kMsgFileOpenFailed, path));
        return nullptr;
    }
    // Parsing has to start at the first byte, wherever loading left the position.
    memory.setPosition(0);
    return file->read(memory, length, headerOnly, nullptr, logger, nullptr) ? std::move(file) : nullptr;
}

// Only the header type is special, and is built from the metadata. Type 1 gets the whole file like
// the rest, as there is no assembly from JPEG frames on this side.
std::unique_ptr<SFDicomFile> dicomWebFile(LogWriter* logger, const CTagDic* dictionary,
                                          const StudyInfo& study, const ImageInfo& image, int type) {
    DicomWebImageSource* web = DicomWebImageSource::of(study.getDicomWeb());
    if (web == nullptr)
        return nullptr;
    // The DICOMweb side takes the dictionary by reference and only reads it.
    if (type != kDicomHeaderOnly)
        return web->retrieveDicomFile(image, *const_cast<CTagDic*>(dictionary), logger);
    auto file = std::make_unique<SFDicomFile>(dictionary);
    return web->retrieveMetadata(image, logger, *file) ? std::move(file) : nullptr;
}

} // namespace

std::unique_ptr<SFDicomFile> getDicomFile(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image,
                                          int type) {
    const StudyInfo* study = image.getOwner();
    if (study == nullptr)
        return nullptr;
    if (study->getSourceKind() == kSourceDicomWeb)
        return dicomWebFile(logger, dictionary, *study, image, type);
    if (!fromServer(*study, image))
        return localFile(logger, dictionary, image, type);
    ZubRequester* requester = imageRequester(image);
    if (requester == nullptr)
        return nullptr;
    try {
        // Type 2 has no case of its own: it and any unknown value fetch the whole file.
        switch (type) {
        case kDicomHeaderOnly:
            return imageFileRetrievalServerHeader(logger, dictionary, *requester, *study, image);
        case kDicomFromJpegFrames:
            return fromJpegFrames(logger, dictionary, *requester, *study, image);
        default:
            return wholeServerFile(logger, dictionary, *requester, *study, image);
        }
    } catch (const std::exception& e) {
        // Values refused before sending end here too.
        logWarning(logger, serverMessage(kMsgSopDicomFailed, image.getAttribute(0), e.what()));
    }
    return nullptr;
}

// The type is interpreted differently by each source, and a return without an exception does not
// prove that the target was written.
void saveImageFile(LogWriter* logger, ImageInfo& image, int type, const std::string& target) {
    const StudyInfo* study = image.getOwner();
    if (study == nullptr)
        return;
    switch (study->getSourceKind()) {
    case kSourceLocalDatabase: {
        const std::string& dicom = image.getDicomPath();
        // A DICOM or header type with no path leaves this empty and fails in the test below. An
        // annotation type with no path, and any other type, returns without an error.
        std::string source;
        if (type == kImageDicom || type == kImageHeader)
            source = dicom;
        else if (type == kImageAnnotation && !dicom.empty())
            source = annotationFilePath(image, dicom);
        else
            return;
        // With an error code the test does not throw on an unreachable path, which then counts as
        // a missing source.
        std::error_code error;
        if (source.empty() || !std::filesystem::is_regular_file(source, error)) {
            logWarning(logger, serverMessage(kMsgNoSourceFile, source));
            throwServerMessage(kMsgDicomReadFailed);
        }
        FileUtil::copyViaTemp(source, target, ".tmp", false);
        return;
    }
    case kSourceImageServer: {
        ZubRequester* requester = imageRequester(image);
        if (requester == nullptr)
            throwServerMessage(kMsgRequestError);
        // Nothing is caught around this request, so a failure goes straight to the caller.
        FileSaveHandler handler(target, false);
        requester->request("getImage",
                           identityBlock(*requester, *study, image) + "&position=" + image.getAttribute(4) +
                               "&imageType=" + typeLetter(type) + "&" + disc(*requester, image) + language(),
                           handler);
        return;
    }
    case kSourceDicomWeb: {
        DicomWebImageSource* web = DicomWebImageSource::of(study->getDicomWeb());
        if (web == nullptr)
            throw ZubReadException("DicomWeb is empty");
        // The type plays no part here; the same call is made for each of them.
        web->retrieveToFile(image, logger, target);
        return;
    }
    // Other kinds, registered studies among them, write nothing and raise nothing.
    default:
        return;
    }
}

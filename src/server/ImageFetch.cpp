/*
 * Fills an image record with its header, pixels and related data, choosing between the image
 * server, a DICOMweb server and local storage. loadImage locks the record and dispatches on the
 * study's source kind; fetchServerImage then takes the any-path, multi-frame or single-answer
 * route. Results are not returned but end up in the ImageInfo, either through attach() or through
 * a result handler that is given the record, so callers look at the record to see what arrived. On
 * the multi-frame and any-path routes the header comes before the raw pixels. Locks nest:
 * loadDicomHeader and fetchAnyPathHeader lock an image that loadImage may already hold on the same
 * thread.
 */
#include "server/ImageFetch.h"
#include "imagerec/ImageRecordDicom.h"

#include <exception>
#include <memory>

#include "core/files/LogWriter.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/DicomFileResultHandler.h"
#include "server/DicomWebImageSource.h"
#include "server/ImageRequest.h"
#include "server/ImageResultHandler.h"
#include "server/LocalImageStore.h"
#include "server/ServerMessages.h"
#include "server/XJpegResultHandler.h"
#include "server/ZubRequester.h"

namespace {

using namespace imagerequest;

/// The dictionary as the DICOMweb side takes it (it only reads it).
CTagDic& webDictionary(const CTagDic* dictionary) {
    // Dereferences without a test, so a null dictionary must not get this far.
    return *const_cast<CTagDic*>(dictionary);
}

// A record announcing zero or negative frames counts as one frame, so "== 1" and ">= 2" together
// cover every image.
int frameCountOf(const ImageInfo& image) {
    return std::max(1, image.getFrameCount());
}

/// Attaches a new DICOM object to the image (the record then holds the only reference).
void attach(ImageInfo& image, std::unique_ptr<SFDicomFile> file, bool reset) {
    // The local reference owns the object until the function returns, so it is released correctly
    // even if the call below throws.
    const DicomFileRef object(std::move(file));
    // Only loadDicomHeader passes true, for a record that held no object; the callers that may be
    // replacing one pass false.
    if (reset)
        imagerec::resetFromDicom(image, object.get());
    else
        imagerec::setDicom(image, object.get());
}

/// The study whose identity the server knows the image by: the owner, or the first merged
/// study of the owner that holds its Study Instance UID.
const StudyInfo& identityStudy(const StudyInfo& owner) {
    // The first match in list order wins, so with several merged studies of the same UID the later
    // ones are not looked at.
    if (const StudyInfoList* merged = owner.getMergedStudies())
        for (const StudyInfo* study : *merged)
            if (study->getValue(StudyColumn::StudyIuid) == owner.getValue(StudyColumn::StudyIuid))
                return *study;
    // Without a merged list, or without a match in it, the owner identifies the image itself.
    return owner;
}

/// The letter of the type, then for thumbnails and full images "G" (header wanted and none
/// held) and "L" (look-up table), for other types two underscores; then "P" for annotations.
std::string typeText(const ImageInfo& image, int type, bool withHeader, bool withLut, bool withAnnotations) {
    // The text has four characters. A thumbnail with header and look-up table wanted, no
    // annotations and no DICOM object held gives "SGL_"; once an object is held, the same call
    // gives "S_L_". A DICOM request with annotations gives "D__P".
    std::string text(1, typeLetter(type));
    if (type == kImageThumbnail || type == kImageFull) {
        text += withHeader && image.getDicom() == nullptr ? 'G' : '_';
        text += withLut ? 'L' : '_';
    } else {
        text += "__";
    }
    text += withAnnotations ? 'P' : '_';
    return text;
}

// An object alone is not enough: without a file header, or when the record was rebuilt from a
// file, multiFrameHeader and fetchAnyPathHeader still go on to get one.
bool hasFullHeader(const ImageInfo& image) {
    return image.getDicom() != nullptr && image.getFileHeader() != nullptr && !image.isRebuiltFromFile();
}

/// Frame 0's full DICOM object, attached to the image; false when frame 0 has none.
bool takeFrameZeroObject(ImageInfo& image) {
    // Frame 0 can be the image itself, which then has nothing to take from. An object rebuilt from
    // a file is refused for the same reason as in hasFullHeader.
    ImageInfo* first = image.findFrame(0);
    if (first == nullptr || first == &image || first->getDicom() == nullptr || first->isRebuiltFromFile())
        return false;
    imagerec::setDicom(image, first->getDicom());
    return true;
}

// A study of another kind can still have a DICOMweb side through its requester, so an image-server
// image may be served over DICOMweb. The result can be null, and callers test for that.
DicomWebImageSource* dicomWebOf(const StudyInfo& study, ZubRequester* requester) {
    if (study.getSourceKind() == kSourceDicomWeb)
        return DicomWebImageSource::of(study.getDicomWeb());
    return requester != nullptr ? requester->getDicomWeb() : nullptr;
}

// One request brings everything for a single frame or an old server; otherwise the header and the
// raw pixels are asked for separately. The route works with the DICOM type whatever type the
// caller wanted, so a thumbnail taken this way is a DICOM request too.
void anyPathRoute(LogWriter* logger, const CTagDic* dictionary, ZubRequester& requester, ImageInfo& image,
                  int readBufferSize) {
    ImageResultHandler handler(&requester, logger, dictionary, &image, kImageDicom, false, true);
    if (frameCountOf(image) == 1 || isOldServer(requester)) {
        requester.request("getAnyPath", anyPath(requester, image), handler, readBufferSize);
        return;
    }
    // Costs no request when the image already has a full header or can take frame 0's. A failure
    // throws, so the raw request below is then not sent.
    fetchAnyPathHeader(logger, dictionary, requester, kImageDicom, readBufferSize, image);
    requester.request("getAnyDicomRaw", anyPath(requester, image) + "&" + position(requester, image, true),
                      handler, readBufferSize);
}

/// The DICOMweb instance of a DICOM request, decoded; false when the server cannot serve it.
bool retrieveDicomWebInstance(LogWriter* logger, const CTagDic* dictionary, DicomWebImageSource& web,
                              ImageInfo& image) {
    // False means only that nothing was asked, which lets the caller try the image server. Once
    // the DICOMweb server has been asked the result is true, even if no file came or it could not
    // be decoded.
    if (!web.canRetrieve(image))
        return false;
    if (std::unique_ptr<SFDicomFile> file = web.retrieveDicomFile(image, webDictionary(dictionary), logger)) {
        attach(image, std::move(file), false);
        if (!image.hasImage() && !imagerec::loadImage(image, logger, nullptr, 0)) {
            // Drops the object whose pixels could not be loaded, so the record is not left with a
            // DICOM object but no image. The error is logged, not thrown.
            image.releaseDicom();
            if (logger)
                logger->writeFormat(3, "createByDicomIF error [%s]", image.getLastError().c_str());
        }
    }
    return true;
}

/// The first DICOMweb thumbnail route that applies; false when none does.
bool fetchDicomWebThumbnail(LogWriter* logger, const CTagDic* dictionary, DicomWebImageSource& web,
                            ImageInfo& image) {
    // The order is the preference. Only the first route that applies is tried, and true is
    // returned whatever it brings, so a poor answer does not lead on to the next route.
    if (web.hasUriThumbnail(image))
        web.fetchUriThumbnail(image, logger);
    else if (web.hasRenderedFrameThumbnail(image))
        web.fetchRenderedFrameThumbnail(image, webDictionary(dictionary), logger);
    else if (web.hasQidoThumbnail(image))
        web.fetchQidoThumbnail(image, logger);
    else
        return false;
    return true;
}

// Tries the DICOMweb side first, then the XJpeg thumbnail, and last the plain "getImage" request.
void singleAnswerRoute(LogWriter* logger, const CTagDic* dictionary, ZubRequester* requester,
                       const StudyInfo& study, ImageInfo& image, int type, const std::string& text,
                       int readBufferSize) {
    // Looked up on the image's owner, not on study, which may be a merged study chosen only to
    // identify the image to the server.
    DicomWebImageSource* web = dicomWebOf(*image.getOwner(), requester);
    if (type == kImageDicom && web != nullptr && retrieveDicomWebInstance(logger, dictionary, *web, image))
        return;
    if (type == kImageThumbnail && web != nullptr && fetchDicomWebThumbnail(logger, dictionary, *web, image))
        return;
    // A DICOMweb study may come without a requester; if no route above applied, the image stays as
    // it was and no error is raised.
    if (requester == nullptr)
        return;
    if (type == kImageThumbnail && web != nullptr && web->isXJpegThumbnail()) {
        requestXJpeg(*requester, logger, dictionary, study, image, web->getThumbnailMatrix());
        return;
    }
    // The parts are joined with "&" except language(), which is appended directly and so has to
    // bring its own separator.
    const std::string params = identityBlock(*requester, study, image) + "&" +
                               position(*requester, image, true) + "&imageType=" + text + "&" +
                               disc(*requester, image) + language();
    ImageResultHandler handler(requester, logger, dictionary, &image, type, false, false);
    requester->request("getImage", params, handler, readBufferSize);
}

/// The header of a multi-frame image; false when none can be had (the fetch ends).
bool multiFrameHeader(LogWriter* logger, const CTagDic* dictionary, ZubRequester* requester,
                      const StudyInfo& study, ImageInfo& image, int type, DicomWebImageSource* web) {
    // The cheap sources come first: a header already held, then frame 0's. Neither sends a
    // request.
    if (hasFullHeader(image) || takeFrameZeroObject(image))
        return true;
    // This branch gets the header through loadDicomHeader, which picks the source by study kind,
    // instead of through "getDicomTag".
    if (image.getAttribute(30) == "0" || (web != nullptr && web->canRetrieve(image))) {
        // The result is ignored on purpose of the test below: what counts is whether the record
        // now holds an object, and if not, the whole instance is tried.
        loadDicomHeader(logger, dictionary, image);
        if (image.getDicom() != nullptr) {
            // attach() takes ownership, so it needs an object of its own; wrapping the pointer the
            // record already holds would give that object two owners.
            attach(image, image.getDicom()->clone(false), false);
        } else if (std::unique_ptr<SFDicomFile> file =
                       web != nullptr ? web->retrieveDicomFile(image, webDictionary(dictionary), logger)
                                      : nullptr) {
            // The whole instance was fetched for its header only. Its pixel data group goes,
            // because the route asks for the pixels in a later step.
            file->removeGroup(tags::kPixelData.group);
            attach(image, std::move(file), false);
        } else {
            return false;
        }
    } else if (requester != nullptr) {
        ImageResultHandler handler(requester, logger, dictionary, &image, type, true, false);
        requester->request("getDicomTag",
                           identityBlock(*requester, study, image) + "&" + disc(*requester, image), handler);
    } else {
        return false;
    }
    // Reached only after one of the fetches above, not when the header was already held or came
    // from frame 0.
    ImageResultHandler::shareWithFrames(image, false);
    return true;
}

// Gets the header first and the pixels second, from DICOMweb if it can serve the image and
// otherwise from the image server. Without a header it ends quietly, with no pixels loaded.
void multiFrameRoute(LogWriter* logger, const CTagDic* dictionary, ZubRequester* requester,
                     const StudyInfo& study, ImageInfo& image, int type, const std::string& text,
                     bool withAnnotations, int readBufferSize) {
    DicomWebImageSource* web = dicomWebOf(*image.getOwner(), requester);
    if (!multiFrameHeader(logger, dictionary, requester, study, image, type, web))
        return;
    if (web != nullptr && web->canRetrieve(image)) {
        web->retrieveImage(image, logger);
        return;
    }
    if (requester == nullptr)
        return;
    std::string params = identityBlock(*requester, study, image) + "&" + position(*requester, image, true) +
                         "&" + disc(*requester, image);
    // The type text is sent only when annotations are wanted. This route runs for DICOM requests
    // alone, so the text is then "D__P".
    if (withAnnotations)
        params += "&imageType=" + text;
    ImageResultHandler handler(requester, logger, dictionary, &image, 0, false, false);
    requester->request("getDicomRaw", params, handler, readBufferSize);
}

/// The header request of a server image: the header alone, else the whole file read as a
/// header; false (logged) when both fail.
std::unique_ptr<SFDicomFile> serverHeader(LogWriter* logger, const CTagDic* dictionary,
                                          ZubRequester& requester, const StudyInfo& study,
                                          const ImageInfo& image) {
    const std::string sop = image.getAttribute(0);
    // Sends a single letter here, "G" or "D", not the four-character text of typeText. The block
    // is built inside each try, so a value refused while building it counts as a failed attempt.
    const auto params = [&](const char* type) {
        return identityBlock(requester, study, image) + "&position=" + image.getAttribute(4) +
               "&imageType=" + type + "&" + disc(requester, image) + language();
    };
    auto file = std::make_unique<SFDicomFile>(dictionary);
    try {
        DicomFileResultHandler handler(logger, file.get(), true);
        requester.request("getImage", params("G"), handler);
        return file;
    } catch (const std::exception& e) {
        // Only logged, because the second attempt may still succeed.
        if (logger)
            logger->write(2, serverMessage(kMsgHeaderTagFailed, sop, e.what()));
    }
    // Starts again with a new object, so that nothing a broken first answer left behind mixes with
    // the second.
    file = std::make_unique<SFDicomFile>(dictionary);
    try {
        DicomFileResultHandler handler(logger, file.get(), true);
        requester.request("getImage", params("D"), handler);
        // The "D" answer is the whole file; releasing the frames leaves the caller with the header
        // it asked for.
        file->releaseFrames();
        return file;
    } catch (const std::exception& e) {
        if (logger)
            logger->write(2, serverMessage(kMsgHeaderFileFailed, sop, e.what()));
    }
    return nullptr;
}

// An image without a path gives null silently, while a file that cannot be opened is logged.
// Neither makes loadDicomHeader return false.
std::unique_ptr<SFDicomFile> localHeader(LogWriter* logger, const CTagDic* dictionary,
                                         const ImageInfo& image) {
    if (image.getDicomPath().empty())
        return nullptr;
    auto file = std::make_unique<SFDicomFile>(dictionary);
    if (file->open(logger, image.getDicomPath(), true, nullptr))
        return file;
    if (logger)
        logger->write(2, serverMessage(kMsgHeaderPathFailed, image.getDicomPath()));
    return nullptr;
}

} // namespace

ZubRequester* imageRequester(const ImageInfo& image) {
    const StudyInfo* owner = image.getOwner();
    return owner != nullptr ? owner->getRequester(image.isThinSlice()) : nullptr;
}

// The image comes before its frames and its linked record, and an exception from any of them ends
// the rest. The lock is held through all of it, including the network requests.
void loadImage(LogWriter* logger, const CTagDic* dictionary, LocalImageCache* cache, ImageInfo& image,
               int type, bool withHeader, bool withLut, bool withAnnotations, int readBufferSize) {
    ImageInfoLocker locker(&image);
    locker.lock(true);
    const StudyInfo* owner = image.getOwner();
    const int kind = owner != nullptr ? owner->getSourceKind() : 0;
    if (kind == kSourceImageServer || kind == kSourceDicomWeb)
        fetchServerImage(logger, dictionary, imageRequester(image), image, type, withHeader, withLut,
                         withAnnotations, readBufferSize);
    else
        getLocalImage(logger, dictionary, cache, image, type);
    // Frames may have received pixels along with the image; those are skipped. The others go
    // through the full dispatch, each under its own lock.
    for (ImageInfo* frame : image.getFrames())
        if (!frame->hasImage())
            loadImage(logger, dictionary, cache, *frame, type, withHeader, withLut, withAnnotations,
                      readBufferSize);
    if (ImageInfo* linked = image.getLinkedImage(); linked != nullptr && !linked->hasImage())
        loadImage(logger, dictionary, cache, *linked, type, withHeader, withLut, withAnnotations,
                  readBufferSize);
}

void fetchServerImage(LogWriter* logger, const CTagDic* dictionary, ZubRequester* requester, ImageInfo& image,
                      int type, bool withHeader, bool withLut, bool withAnnotations, int readBufferSize) {
    const StudyInfo* owner = image.getOwner();
    if (owner == nullptr)
        return;
    // Thrown outside the try below, so this error is not logged here.
    if (requester == nullptr && owner->getSourceKind() != kSourceDicomWeb)
        throwServerMessage(kMsgRequestError);
    // A thumbnail is satisfied by a bitmap as well as by pixels; the other types need the pixels
    // themselves.
    if (image.hasImage() || (type == kImageThumbnail && image.hasBitmapOrImage()))
        return;
    try {
        // An image with attribute 33 set is asked for by its any-path when the type is DICOM, or
        // for other types when the requester makes thumbnails that way.
        if (requester != nullptr && !image.getAttribute(33).empty() &&
            (requester->isMakeAnyPathThumbnail() || type == kImageDicom)) {
            anyPathRoute(logger, dictionary, *requester, image, readBufferSize);
            return;
        }
        const StudyInfo& study = identityStudy(*owner);
        const std::string text = typeText(image, type, withHeader, withLut, withAnnotations);
        // A DICOM request for 10 frames takes the multi-frame route. One frame, an old server, or
        // a thumbnail of the same 10 frames takes the single-answer route.
        const bool multiFrame = type == kImageDicom && frameCountOf(image) >= 2 &&
                                (requester == nullptr || !isOldServer(*requester));
        if (multiFrame)
            multiFrameRoute(logger, dictionary, requester, study, image, type, text, withAnnotations,
                            readBufferSize);
        else
            singleAnswerRoute(logger, dictionary, requester, study, image, type, text, readBufferSize);
    } catch (const std::exception& e) {
        if (logger)
            logger->write(3, e.what());
        // Callers get one exception type to catch whatever failed below; only the text of the
        // original survives.
        throw ZubReadException(e.what());
    }
}

// A false result ends the call before the frames and the linked record are visited. Their own
// results are ignored, so true speaks only for the image itself, and even then a missing local
// header is no failure.
bool loadDicomHeader(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image) {
    ImageInfoLocker locker(&image);
    locker.lock(true);
    const StudyInfo* study = image.getOwner();
    if (image.getDicom() == nullptr && study != nullptr) {
        ZubRequester* requester = imageRequester(image);
        const int kind = study->getSourceKind();
        std::unique_ptr<SFDicomFile> header;
        if (kind == kSourceDicomWeb) {
            DicomWebImageSource* web = DicomWebImageSource::of(study->getDicomWeb());
            header = std::make_unique<SFDicomFile>(dictionary);
            if (web == nullptr || !web->retrieveMetadata(image, logger, *header))
                return false;
        } else if (kind == kSourceImageServer ||
                   (kind == kSourceRegistered && requester != nullptr && image.isServerCopy())) {
            // Without a requester an image-server image stays without a header, and the call still
            // goes on to the frames.
            if (requester != nullptr) {
                header = serverHeader(logger, dictionary, *requester, identityStudy(*study), image);
                if (!header)
                    return false;
            }
        } else {
            header = localHeader(logger, dictionary, image);
        }
        if (header) {
            attach(image, std::move(header), true);
            ImageResultHandler::shareWithFrames(image, true);
        }
    }
    // A frame that already holds an object, for instance one shared above, sends no request of its
    // own and only passes on to its own frames and linked record.
    for (ImageInfo* frame : image.getFrames())
        loadDicomHeader(logger, dictionary, *frame);
    if (ImageInfo* linked = image.getLinkedImage())
        loadDicomHeader(logger, dictionary, *linked);
    return true;
}

// Returns true on every path; a failed request is reported by the exception alone.
bool fetchAnyPathHeader(LogWriter* logger, const CTagDic* dictionary, ZubRequester& requester, int type,
                        int readBufferSize, ImageInfo& image) {
    ImageInfoLocker locker(&image);
    locker.lock(true);
    if (hasFullHeader(image) || takeFrameZeroObject(image))
        return true;
    ImageResultHandler handler(&requester, logger, dictionary, &image, type, true, false);
    requester.request("getAnyDicomTag", anyPath(requester, image), handler, readBufferSize);
    return true;
}

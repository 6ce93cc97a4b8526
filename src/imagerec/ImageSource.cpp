// The process-wide image source and the built-in source of local DICOM files.

#include "imagerec/ImageSource.h"
#include "imagerec/ImageRecordDicom.h"

#include <mutex>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"

namespace {

std::mutex g_sourceMutex;

std::shared_ptr<ImageSource>& slot() {
    static std::shared_ptr<ImageSource> source = std::make_shared<LocalImageSource>();
    return source;
}

/// A file read from disk, or null; the caller owns it. headerOnly drops the pixel fragments.
std::unique_ptr<SFDicomFile> readFile(LogWriter* log, const CTagDic& dictionary, const std::string& path,
                                      bool headerOnly) {
    auto file = std::make_unique<SFDicomFile>(&dictionary);
    if (!file->open(log, path, false, nullptr))
        return nullptr;
    if (headerOnly)
        file->releaseFrames();
    return file;
}

/// The message text with its one "%s" replaced by the value.
std::string withValue(unsigned id, const std::string& value) {
    std::string text = util::getMessage(id);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

/// True when the record needs nothing more for the image type.
bool alreadyLoaded(const ImageInfo& image, int imageType) {
    return imageType == 0 ? image.hasBitmapOrImage() : image.hasImage();
}

/// Attaches the record's file when it holds none (or only a header) and builds its pixels.
void loadRecord(LogWriter* log, const CTagDic& dictionary, ImageInfo& image, int imageType) {
    if (alreadyLoaded(image, imageType))
        return;
    if (image.getDicom() == nullptr || image.isRebuiltFromFile()) {
        const std::string& path = image.getDicomPath();
        if (path.empty())
            throw ZubReadException(util::getMessage(msg::kNoFile));
        std::unique_ptr<SFDicomFile> file = readFile(log, dictionary, path, false);
        if (!file)
            throw ZubReadException(withValue(msg::kCannotOpen, path));
        imagerec::setDicom(image, file.release());
    }
    if (!imagerec::loadImage(image, log, nullptr, 0))
        throw ZubReadException(image.getLastError());
}

} // namespace

std::shared_ptr<ImageSource> ImageSource::install(std::shared_ptr<ImageSource> source) {
    if (!source)
        source = std::make_shared<LocalImageSource>();
    std::lock_guard lock(g_sourceMutex);
    std::shared_ptr<ImageSource> previous = std::move(slot());
    slot() = std::move(source);
    return previous;
}

std::shared_ptr<ImageSource> ImageSource::current() {
    std::lock_guard lock(g_sourceMutex);
    return slot();
}

void LocalImageSource::loadImage(const ImageLoadRequest& request) {
    ImageInfo& image = request.image;
    {
        ImageInfoLocker locker(&image);
        locker.lock(true);
        try {
            loadRecord(request.log, request.dictionary, image, request.imageType);
        } catch (const std::exception& e) {
            if (request.log)
                request.log->write(LOG_ERROR, e.what());
            throw;
        }
    }
    for (std::size_t i = 0; i < image.getFrames().size(); ++i) {
        ImageInfo* frame = image.getFrames()[i];
        if (frame == nullptr || frame == &image || frame->hasImage())
            continue;
        // A frame of the same file shares the record's data set instead of reading it again.
        if (frame->getDicom() == nullptr && image.getDicom() && !image.isRebuiltFromFile() &&
            (frame->getDicomPath().empty() || frame->getDicomPath() == image.getDicomPath())) {
            ImageInfoLocker frameLocker(frame);
            frameLocker.lock(true);
            imagerec::setDicom(*frame, image.getDicom());
        }
        loadImage(request.forImage(*frame));
    }
    if (ImageInfo* linked = image.getLinkedImage(); linked && linked != &image)
        loadImage(request.forImage(*linked));
}

std::unique_ptr<SFDicomFile> LocalImageSource::fetchImageDicomFile(LogWriter* log, const CTagDic& dictionary,
                                                                   ImageInfo& image, int fileType) {
    const std::string& path = image.getDicomPath();
    if (path.empty())
        return nullptr;
    std::unique_ptr<SFDicomFile> file = readFile(log, dictionary, path, fileType == 3);
    if (!file && log)
        log->write(LOG_WARNING, withValue(msg::kCannotOpenDicom, path));
    return file;
}

/*
 * Fills an image record from a file of local storage. getLocalImage settles the mode and path,
 * tries the cache if there is one, and otherwise reads the file. Both routes pass the content to
 * ImageResultHandler as if it were one field of a server answer, while multi-frame DICOM files go
 * through loadMultiFrame, which parses a header and then loads the one frame's pixels. After a
 * direct read the annotation file is applied; a cached read returns before that step.
 */
#include "server/LocalImageStore.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordUltrasound.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/ZubFile.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/SFDicomFile.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "server/ImageResultHandler.h"
#include "server/LocalImageCache.h"
#include "server/ServerMessages.h"
#include "server/ServerQuery.h"

namespace {

std::string threadId() {
    std::ostringstream text;
    text << std::hex << std::this_thread::get_id();
    return text.str();
}

void debug(LogWriter* logger, const std::string& text) {
    if (logger)
        logger->write(0, text);
}

/// The frame's pixels of a multi-frame file, with one header shared by the frames.
void loadMultiFrame(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image, ZubStream& stream,
                    std::uint64_t length, unsigned noTagMessage) {
    SFDicomFile* held = image.getDicom();
    // With its own object, pixel data and file header in place, the record needs no new header and
    // goes straight to loading its pixels.
    const bool complete = held != nullptr && held->hasPixelData() && image.getFileHeader() != nullptr &&
                          !image.isRebuiltFromFile();
    if (!complete) {
        // Frame 0 may already hold the parsed object. Loading frame 3 after frame 0 then reuses it
        // instead of parsing the header again.
        ImageInfo* first = image.findFrame(0);
        if (first != nullptr && first != &image && first->getDicom() != nullptr &&
            !first->isRebuiltFromFile()) {
            imagerec::setDicom(image, first->getDicom());
        } else {
            // Parses the header only, since the pixels of this one frame are loaded below. The
            // requester is null because no server takes part.
            ImageResultHandler handler(nullptr, logger, dictionary, &image, kLoadDicom, true, false);
            stream.setPosition(0);
            handler.onField(stream, static_cast<std::int32_t>(length));
        }
    }
    // The message comes from the caller, so the error tells a cached source from a file.
    if (image.getDicom() == nullptr)
        throwServerMessage(noTagMessage);
    // The header parse may have moved the position, and loadImage is given the length of the whole
    // file.
    stream.setPosition(0);
    if (!imagerec::loadImage(image, logger, &stream, length))
        throw ZubReadException(image.getLastError());
}

/// Parses a whole file's content as one answer field.
void parseContent(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image, int mode, ZubStream& stream,
                  std::uint64_t length, unsigned noTagMessage) {
    if (mode == kLoadDicom && image.getFrameCount() > 1) {
        loadMultiFrame(logger, dictionary, image, stream, length, noTagMessage);
        return;
    }
    // onField takes a signed 32-bit length, so 2,147,483,647 bytes is the largest content that can
    // be passed on.
    if (length > 0x7FFFFFFF)
        throwServerMessage(kMsgLocalReadFailed);
    ImageResultHandler handler(nullptr, logger, dictionary, &image, mode, false, false);
    handler.onField(stream, static_cast<std::int32_t>(length));
}

/// The cached read; false when the path has no entry or its content cannot be loaded.
bool readCached(LogWriter* logger, const CTagDic* dictionary, LocalImageCache& cache, ImageInfo& image,
                int mode, const std::string& path) {
    // Held through parsing as well as loading, because the stream below is attached to the entry's
    // own buffer.
    std::lock_guard<std::mutex> guard(cache.getLock());
    LocalImageCache::Entry* entry = cache.find(path);
    // A missing path is not added here; the caller falls back to reading the file.
    if (entry == nullptr)
        return false;
    debug(logger, "getLocalImage() cache in");
    bool parsed = false;
    // A failed load returns false and leads to a direct read. A failure while parsing throws
    // instead, so the file is not tried a second time.
    if (entry->load()) {
        util::SyncDataBuffer* content = entry->getContent();
        MemZubStream stream;
        stream.attach(content->getData(), static_cast<std::uint64_t>(content->getCount()));
        parseContent(logger, dictionary, image, mode, stream, static_cast<std::uint64_t>(content->getCount()),
                     kMsgNoCachedDicomTag);
        parsed = true;
    }
    debug(logger, "getLocalImage() cache out");
    return parsed;
}

void readFile(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image, int mode,
              const std::string& path) {
    // Declared before the stream that uses it, so it is destroyed after it.
    std::unique_ptr<ZubLocalFile> file;
    try {
        file = std::make_unique<ZubLocalFile>(path, ZubLocalFile::Mode::Read);
    } catch (const std::exception&) {
        throw ZubReadException(serverMessage(kMsgLocalOpenFailed, path));
    }
    FileZubStream stream(file.get(), true, false);
    const std::uint64_t length = file->getLength();
    // Tested before the kind of medium, so a multi-frame file on a network drive is read through
    // the file stream rather than copied whole into memory.
    if (mode == kLoadDicom && image.getFrameCount() > 1) {
        loadMultiFrame(logger, dictionary, image, stream, length, kMsgNoFileDicomTag);
        return;
    }
    if (canReadFileInPlace(path)) {
        parseContent(logger, dictionary, image, mode, stream, length, kMsgNoFileDicomTag);
        return;
    }
    // Network and optical media: one whole read, then parsing from memory.
    debug(logger, "getLocalImage() CD/UNC in(id:" + threadId() + ")");
    MemZubStream memory;
    if (!memory.loadFromStream(stream, length))
        throwServerMessage(kMsgLocalReadFailed);
    // Parsing has to begin at the first byte, wherever the copy left the position.
    memory.setPosition(0);
    parseContent(logger, dictionary, image, mode, memory, length, kMsgNoFileDicomTag);
    debug(logger, "getLocalImage() CD/UNC out(id:" + threadId() + ")");
}

void readAnnotations(ImageInfo& image, const std::string& path) {
    const std::string file = annotationFilePath(image, path);
    std::error_code error;
    // With the error code argument a failed lookup does not throw. A missing or unreadable
    // annotation file is no error, as the image itself is loaded by now.
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return;
    IniFileManager ini;
    if (!ini.load(file.c_str(), -1))
        return;
    image.loadAnnotations(ini);
    ImageAnnotationSet* set = image.getAnnotation(false);
    if (set == nullptr)
        return;
    // The series takes its phase outlines from a copy of the list: handing one on may change it.
    std::vector<ImageAnnotationObject*> objects;
    for (int i = 0; i < set->getCount(); ++i)
        objects.push_back(set->getAt(i));
    for (ImageAnnotationObject* object : objects) {
        const std::string type = object->getTypeName();
        if (type != "qlv_ed" && type != "qlv_es")
            continue;
        // The trace is prepared with the image before the object is handed to the series below.
        if (ImageQlvTrace* trace = object->asQlvTrace())
            trace->prepareTrace(&image);
        imagerec::updateSeriesQlv(image, object);
    }
}

} // namespace

std::string annotationFilePath(const ImageInfo& image, const std::string& path) {
    if (!image.getAnnotationPath().empty())
        return image.getAnnotationPath();
    const std::string& frame = image.getAttribute(4);
    // The frame number becomes part of a file name, so a value with a path separator or other text
    // must not get through.
    if (!serverquery::isDigitsOrEmpty(frame))
        return {};
    const std::filesystem::path file(path);
    // A path of /data/im1.dcm gives /data/im1.3.at5 for frame "3" and /data/im1.0.at5 for an empty
    // one.
    return (file.parent_path() / file.stem()).string() + "." + (frame.empty() ? std::string("0") : frame) +
           ".at5";
}

void getLocalImage(LogWriter* logger, const CTagDic* dictionary, LocalImageCache* cache, ImageInfo& image,
                   int mode) {
    // Choose mode goes from the cheapest source to the dearest: a picture already held, then a
    // bitmap beside the file, then the JPEG if the record has a path for one, and last the DICOM
    // file. The header mode is set to match the file chosen.
    if (mode == kLoadChoose) {
        if (image.hasBitmapOrImage())
            return;
        if (!image.hasNoLocalBitmap() && image.loadSideBitmap(logger))
            return;
        mode = image.hasRenderedFilePath() ? kLoadJpeg : kLoadDicom;
        image.setHeaderMode(mode == kLoadJpeg ? ImageInfo::kAttributeHeaderMode : ImageInfo::kFileHeaderMode);
    }
    // Comes before the path test, so a record that already has its pixels needs no file path.
    if (image.hasImage())
        return;
    const std::string& path = mode == kLoadDicom ? image.getDicomPath() : image.getRenderedFilePath();
    if (path.empty())
        throwServerMessage(kMsgNoLocalFile);
    if (cache != nullptr && readCached(logger, dictionary, *cache, image, mode, path))
        return;
    readFile(logger, dictionary, image, mode, path);
    readAnnotations(image, path);
}

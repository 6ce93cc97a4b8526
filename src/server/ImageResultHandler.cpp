/*
 * Turns the fields of an image answer into the contents of one ImageInfo record. The main field
 * goes by mode: 2 parses a DICOM object, attaches it to the record and loads the pixels, on
 * request for the sibling frames too; other modes decode a JPEG. Header, table, annotation and raw
 * pixel records come through their own callbacks and change the same record. Failures are raised
 * as ZubReadException or a server message, except that a header record which cannot be parsed is
 * dropped.
 */
#include "server/ImageResultHandler.h"
#include "imagerec/ImageRecordDicom.h"

#include <memory>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "image/OpacityData.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "server/JpegDecode.h"
#include "server/ServerMessages.h"

namespace {

/// Pieces in which a payload is read: the buffer never runs ahead of the bytes received.
constexpr std::size_t kImageResultHandlerReadPiece = 1 << 20;

/// A new DICOM object read from the stream; null on failure. The hold is released once the
/// object was handed on.
DicomFileRef readDicomObject(ZubStream& stream, std::int32_t length, const CTagDic* dictionary,
                             bool headerOnly, LogWriter* logger, std::string& error) {
    DicomFileRef file(std::make_unique<SFDicomFile>(dictionary));
    if (file->read(stream, static_cast<std::uint64_t>(length), headerOnly, nullptr, logger, nullptr))
        return file;
    // The text is copied out before the return, because the failed object goes away with the local
    // reference.
    error = file->getLastError();
    return {};
}

} // namespace

std::vector<std::uint8_t> readPayload(ZubStream& stream, std::int32_t length) {
    std::vector<std::uint8_t> bytes;
    // A negative length counts as zero and gives an empty result without an exception, so callers
    // that treat it as an error test the length first.
    const auto total = static_cast<std::size_t>(length < 0 ? 0 : length);
    while (bytes.size() < total) {
        // For a length of 2,500,000 the pieces are 1,048,576, 1,048,576 and 402,848 bytes. A
        // stream that breaks off early costs at most one piece of unused buffer.
        const std::size_t piece = std::min(kImageResultHandlerReadPiece, total - bytes.size());
        const std::size_t start = bytes.size();
        bytes.resize(start + piece);
        if (stream.read(bytes.data() + start, piece) != piece)
            throw ZubReadException(serverMessage(kMsgReadFailedBytes, length));
    }
    return bytes;
}

ImageResultHandler::ImageResultHandler(ZubRequester* requester, LogWriter* logger, const CTagDic* dictionary,
                                       ImageInfo* image, int mode, bool headerOnly, bool withFrames)
    : m_mode(mode), m_image(image), m_requester(requester), m_dictionary(dictionary), m_logger(logger),
      m_headerOnly(headerOnly), m_withFrames(withFrames) {}

ImageResultHandler::~ImageResultHandler() = default;

void ImageResultHandler::onField(ZubStream& stream, std::int32_t length) {
    if (m_mode == 2)
        readDicom(stream, length);
    else
        readJpeg(stream, length);
}

void ImageResultHandler::readDicom(ZubStream& stream, std::int32_t length) {
    std::string error;
    const DicomFileRef file = readDicomObject(stream, length, m_dictionary, m_headerOnly, m_logger, error);
    if (!file) {
        if (m_logger)
            m_logger->write(3, "DICOM File Open Error!");
        throw ZubReadException(serverMessage(kMsgDicomOpenError, error));
    }
    // The object has to be attached first: loadImage gets no stream here, so the pixels must come
    // from what the record holds.
    imagerec::setDicom(*m_image, file.get());
    if (m_headerOnly)
        return;
    if (!m_image->hasImage() && !imagerec::loadImage(*m_image, m_logger, nullptr, 0))
        throw ZubReadException(m_image->getLastError());
    if (m_withFrames) {
        // A count of 0 is raised to 1, so that frame index 0 is still looked up.
        const int count = std::max(1, m_image->getFrameCount());
        for (int i = 0; i < count; ++i) {
            ImageInfo* frame = m_image->findFrame(i);
            // Skips indexes without a record, the image loaded above, and frames that already have
            // their pixels.
            if (frame == nullptr || frame == m_image || frame->hasImage())
                continue;
            imagerec::setDicom(*frame, file.get());
            if (!imagerec::loadImage(*frame, m_logger, nullptr, 0))
                throw ZubReadException(frame->getLastError());
        }
    }
    // Has to follow the last loadImage, since the frames above load from this same object.
    file->releaseFrames();
}

void ImageResultHandler::readJpeg(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        throwServerMessage(kMsgInvalidJpegSize);
    const std::vector<std::uint8_t> bytes = readPayload(stream, length);
    // Done after the payload is complete, so a short read throws with the old header still in
    // place.
    m_image->discardFileHeader();
    // Picks the codec kind from the record's compression code: 1 means kind 2 (12-bit JPEG), 2
    // lets the stream decide with 6 (JPEG-LS) as the fallback, and other codes mean kind 1 (8-bit
    // JPEG).
    int kind = 1;
    switch (m_image->getCompressionType()) {
    case 1:
        kind = 2;
        break;
    case 2:
        kind = codecKindOfStream(bytes.data(), bytes.size(), 6);
        break;
    default:
        break;
    }
    // The last argument makes a decode failure throw, so the display settings below are applied
    // only after a successful decode.
    decodeJpegToImage(bytes.data(), bytes.size(), kind, *m_image, m_logger, true);
    m_image->applyDisplaySettings();
}

void ImageResultHandler::onHeaderData(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    ImageInfoLocker locker(m_image);
    // The lock is taken before the test for an existing object and held to the end, so two threads
    // using it cannot both find the record empty and attach a header.
    locker.lock(true);
    if (m_image->getDicom() != nullptr)
        return;
    std::string error;
    const DicomFileRef file = readDicomObject(stream, length, m_dictionary, true, m_logger, error);
    if (!file)
        return;
    imagerec::resetFromDicom(*m_image, file.get());
    // Comes after the reset, because sharing hands on the object that the image holds by then.
    shareWithFrames(*m_image, false);
}

void ImageResultHandler::shareWithFrames(ImageInfo& image, bool reset) {
    const int count = std::max(1, image.getFrameCount());
    for (int i = 0; i < count; ++i) {
        ImageInfo* frame = image.findFrame(i);
        if (frame == nullptr || frame == &image || frame->isExcludedFromSharing())
            continue;
        ImageInfoLocker locker(frame);
        // Does not wait for a busy frame but skips it. onHeaderData still holds the image's own
        // lock here, and two threads that each held one record while waiting for the other's would
        // block for good.
        if (!locker.lock(false) || frame->getDicom() != nullptr)
            continue;
        if (reset)
            imagerec::resetFromDicom(*frame, image.getDicom());
        else
            imagerec::setDicom(*frame, image.getDicom());
    }
}

void ImageResultHandler::onLutData(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    const std::vector<std::uint8_t> bytes = readPayload(stream, length);
    // A display table is 256 entries of one byte; anything else is not one.
    auto lut = std::make_unique<OpacityData>();
    // The size is tested first, so build is called with exactly 256 bytes; a payload of 255 or 512
    // fails without reaching it.
    if (bytes.size() != 256 || !lut->build(256, 0, 8, bytes.data(), bytes.size(), {}))
        throw ZubReadException(serverMessage(kMsgReadFailedBytes, length));
    m_image->setLut(std::move(lut));
}

void ImageResultHandler::onAnnotationData(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    const std::vector<std::uint8_t> bytes = readPayload(stream, length);
    IniFileManager ini;
    if (!ini.parseText(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())))
        throw ZubReadException(serverMessage(kMsgReadFailedBytes, length));
    m_image->loadAnnotations(ini);
}

void ImageResultHandler::onPixelData(ZubStream& stream, std::int32_t length) {
    // Rejecting zero and negative lengths also protects the unsigned cast below, where -1 would
    // become a huge length.
    if (length <= 0)
        throwServerMessage(kMsgInvalidDicomFile);
    if (!imagerec::loadImage(*m_image, m_logger, &stream, static_cast<std::uint64_t>(length)))
        throw ZubReadException(m_image->getLastError());
}

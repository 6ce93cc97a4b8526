// WADO-RS requests that return no pixel data in a DICOM transfer syntax: the instance metadata,
// and the rendered images and thumbnails fetched as JPEG.
#include "net/WADORSClient.h"

#include "core/files/LogWriter.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "net/DicomWeb.h"
#include "net/DicomWebThumbnailResultHandler.h"
#include "net/internal/DicomWebExchange.h"
#include "records/study/ImageInfo.h"
#include "server/ZubRequesterDicomWeb.h"

namespace dw = dicomweb_detail;

namespace {

constexpr int kAcceptJson = 0;

// A single-frame image gives an empty segment, so the URL addresses the instance itself. With 10
// frames and attribute 4 at "2" the result is "frames/3/"; the trailing slash lets callers append
// the resource name directly.
std::string frameSegment(const ImageInfo& image) {
    return image.getFrameCount() > 1 ? "frames/" + std::to_string(WADORSClient::frameNumberOf(image)) + "/"
                                     : std::string();
}

} // namespace

bool WADORSClient::retrieveMetadata(const ImageInfo& image, LogWriter* log, SFDicomFile& target,
                                    bool useContentLength, int readBufferSize) const {
    std::string url;
    if (!makeInstanceUrl(image, url, log))
        return false;
    url += "/metadata";
    // Metadata has no pixel data to negotiate, so the transfer syntax stays empty. Without an
    // answer folder the answer is held in memory, where part.data is read below.
    const auto requester = request(url, kAcceptJson, {}, log, useContentLength, readBufferSize,
                                   {"not found boundary", "Cannot acquire data"});
    if (!requester)
        return false;
    // The part belongs to the requester, which must outlive this reference. A part without data
    // becomes an empty body, as a string must not be built from a null pointer.
    const DicomWebPart& part = *requester->getPart(0);
    const std::string body = part.data ? std::string(reinterpret_cast<const char*>(part.data.get()),
                                                     static_cast<std::size_t>(part.length))
                                       : std::string();
    LogWriter* const wadoLog = dw::wadoLogOf(log);
    const std::string sopUid = image.getSopInstanceUID();
    // The raw body is kept before parsing, so an answer that readJson refuses still leaves its
    // copy.
    if (m_saveTag && wadoLog)
        dw::writeCopy(*wadoLog, "wadors_metadata_" + sopUid + "_" + dw::timeStamp() + ".json", body.data(),
                      body.size());
    // DICOM JSON carries no file meta group, so the syntax is supplied from outside: the image's
    // own first, then the configured one, and null when both are empty.
    const std::string& own = image.getAttribute(ImageAttribute::TransferSyntaxUid);
    const std::string syntax = own.empty() ? m_transferSyntax : own;
    const bool read = target.readJson(body, log, syntax.empty() ? nullptr : syntax.c_str());
    if (read && m_saveTag && wadoLog) {
        MemZubStream copy;
        if (target.write(copy, false))
            dw::writeCopy(*wadoLog, "wadors_metadata_" + sopUid + "_" + dw::timeStamp() + ".dcm",
                          copy.getData(), static_cast<std::size_t>(copy.getLength()));
    }
    return read;
}

// False means that nothing was requested: the header or study is missing, or a UID was refused.
// Later failures leave as exceptions, so reaching the end counts as success.
bool WADORSClient::retrieveRendered(ImageInfo& image, LogWriter* log, bool useContentLength,
                                    int readBufferSize) const {
    const SFDicomFile* dicom = image.getDicom();
    if (!dicom || !image.getOwner())
        return false;
    const int rows = dicom->getUShort(tags::kRows);
    const int columns = dicom->getUShort(tags::kColumns);
    std::string url;
    if (!makeInstanceUrl(image, url, log))
        return false;
    // The viewport takes width before height: Rows 512 and Columns 640 give "viewport=640,512".
    url += "/" + frameSegment(image) + "rendered?viewport=" + std::to_string(columns) + "," +
           std::to_string(rows);
    DicomWebThumbnailResultHandler handler(log, &image);
    handler.setCaFile(m_caFile);
    handler.request(DicomWebThumbnailResultHandler::kRendered, url, m_saveThumbnail, useContentLength,
                    readBufferSize, m_connectTimeout, m_recvTimeout, m_sendTimeout);
    return true;
}

bool WADORSClient::makeThumbnailUrl(int kind, const ImageInfo& image, int width, int height, std::string& url,
                                    LogWriter* log) const {
    if (!makeSeriesBase(image, url, log))
        return false;
    // A series thumbnail stops at the series URL, so neither the instance UID nor the frame is
    // used.
    if (!(m_owner && m_owner->isSeriesThumbnail())) {
        const std::string sopUid = image.getSopInstanceUID();
        // The instance UID is checked here, before it joins the path. On false the URL already
        // holds the series base and must not be used.
        if (!dw::isPathSafeUid(sopUid)) {
            dw::writeLine(log, LOG_ERROR, "invalid UID [" + sopUid + "]");
            return false;
        }
        url += "instances/" + sopUid + "/" + frameSegment(image);
    }
    url += kind == DicomWebThumbnailResultHandler::kThumbnail ? "thumbnail" : "rendered";
    url += "?viewport=" + std::to_string(width) + "," + std::to_string(height);
    return true;
}

// A missing study ends the call quietly while a refused UID throws, so a return without an
// exception does not prove that an image was loaded.
void WADORSClient::retrieveThumbnail(int kind, ImageInfo& image, LogWriter* log, int width, int height,
                                     bool useContentLength, int readBufferSize) const {
    if (!image.getOwner())
        return;
    std::string url;
    if (!makeThumbnailUrl(kind, image, width, height, url, log))
        throw ZubReadException("invalid UID");
    DicomWebThumbnailResultHandler handler(log, &image);
    handler.setCaFile(m_caFile);
    handler.request(kind, url, m_saveThumbnail, useContentLength, readBufferSize, m_connectTimeout,
                    m_recvTimeout, m_sendTimeout);
}

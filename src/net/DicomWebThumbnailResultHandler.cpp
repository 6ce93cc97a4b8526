/*
 * Fetches one JPEG over HTTP and hands its bytes to an image record. The work runs in hops: each
 * hop builds its own requester, and a thumbnail answer with a Location header passes the job to a
 * nested handler for the resolved URL. The hop that ends the chain takes the first part of its
 * answer to onJpeg, which refuses an empty body, may store a copy and then has it decoded.
 * Failures found on the way are thrown, so the caller gets no status to check.
 */
#include "net/DicomWebThumbnailResultHandler.h"

#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "net/QIDOClient.h"
#include "net/internal/DicomWebExchange.h"
#include "platform/net/Url.h"
#include "records/study/ImageInfo.h"
#include "server/ZubRequesterDicomWeb.h"

namespace dw = dicomweb_detail;

namespace {

constexpr int kAcceptJpeg = 2;

std::string originOf(const platform::net::ParsedUrl& url) {
    const bool ipv6 = url.host.find(':') != std::string::npos;
    return url.schemeName + "://" + (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

} // namespace

DicomWebThumbnailResultHandler::DicomWebThumbnailResultHandler(LogWriter* log, ImageInfo* image)
    : m_log(log), m_image(image) {}

std::string DicomWebThumbnailResultHandler::resolveLocation(const std::string& requestUrl,
                                                            const std::string& location) {
    platform::net::ParsedUrl from;
    if (location.empty() || !platform::net::parseUrl(requestUrl, from))
        return {};
    std::string target;
    platform::net::ParsedUrl absolute;
    // The order of the tests matters. A full URL is taken as it is; "//host/x" must be tested
    // before "/x", since it also starts with a slash and would otherwise become a path on the
    // request's own host.
    if (platform::net::parseUrl(location, absolute)) {
        target = location;
    } else if (location.rfind("//", 0) == 0) {
        target = from.schemeName + ":" + location;
    } else if (location.front() == '/') {
        target = originOf(from) + location;
    } else {
        // The query is cut off first because it may hold slashes of its own. For the object
        // /a/b?x=1/2 and the location c, the path becomes /a/b, then /a/ after the erase, and the
        // target ends in /a/c.
        std::string path = from.object.substr(0, from.object.find_first_of("?#"));
        path.erase(path.find_last_of('/') + 1);
        target = originOf(from) + path + location;
    }
    // The finished target is parsed again so that the scheme checks below cover each of the four
    // forms, not just the absolute one. A step up from http to https passes them.
    platform::net::ParsedUrl to;
    if (!platform::net::parseUrl(target, to))
        return {};
    if (to.scheme != platform::net::kSchemeHttp && to.scheme != platform::net::kSchemeHttps)
        return {};
    // A thumbnail asked over TLS never comes back in clear.
    if (from.scheme == platform::net::kSchemeHttps && to.scheme != platform::net::kSchemeHttps)
        return {};
    return target;
}

void DicomWebThumbnailResultHandler::request(int kind, const std::string& url, bool save,
                                             bool useContentLength, int readBufferSize, int connectTimeout,
                                             int recvTimeout, int sendTimeout) {
    requestHop(kind, url, save, useContentLength, readBufferSize, connectTimeout, recvTimeout, sendTimeout,
               0);
}

void DicomWebThumbnailResultHandler::requestHop(int kind, const std::string& url, bool save,
                                                bool useContentLength, int readBufferSize, int connectTimeout,
                                                int recvTimeout, int sendTimeout, int hops) {
    // A requester serves one hop only. Its limits, read mode and certificate file have to be in
    // place before the exchange, which does the sending.
    ZubRequesterDicomWeb requester(url, dw::kStepTimeout, connectTimeout, sendTimeout, recvTimeout);
    requester.setAcceptType(kAcceptJpeg);
    requester.setAnswerLimit(kMaxJpegAnswerBytes);
    requester.setUseContentLength(useContentLength);
    requester.setReadBufferSize(readBufferSize);
    requester.setCaFile(m_caFile);
    if (!dw::exchange(requester, url, m_log, dw::wadoLogOf(m_log), {LOG_DEBUG, true}))
        throw ZubReadException(dw::failureText(requester));
    // Only the thumbnail kind follows a Location; for the other kinds the header is ignored and
    // the body is read as the image.
    if (kind == kThumbnail && requester.hasLocation()) {
        const std::string next = resolveLocation(url, requester.getLocation());
        // The hops value counts the locations already followed. Hops 0, 1 and 2 may go on and hop
        // 3 throws, so one call makes at most four hops, even when a server points back to itself.
        if (next.empty() || hops >= kMaxLocationHops) {
            const std::string text = "cannot follow location [" + requester.getLocation() + "]";
            dw::writeLine(m_log, LOG_DEBUG, text);
            throw ZubReadException(text);
        }
        // The nested handler starts with an empty certificate path, so it must be given this
        // one's, or the next https hop would run without the site's own authority. The return
        // afterwards keeps this hop's body from being read as a second image.
        DicomWebThumbnailResultHandler nested(m_log, m_image);
        nested.setCaFile(m_caFile);
        nested.requestHop(kThumbnail, next, save, useContentLength, readBufferSize, connectTimeout,
                          recvTimeout, sendTimeout, hops + 1);
        return;
    }
    if (!requester.readResponse()) {
        dw::writeLine(m_log, LOG_DEBUG, "not found boundary");
        throw ZubReadException("not found boundary");
    }
    const DicomWebPart* part = requester.getPart(0);
    if (!part) {
        dw::writeLine(m_log, LOG_DEBUG, "Cannot acquire data");
        throw ZubReadException("Cannot acquire data");
    }
    // A part without data is passed on with nothing attached, which leaves the verdict to the
    // length check in onJpeg.
    MemZubStream stream;
    if (part->data)
        stream.attach(part->data.get(), static_cast<std::uint64_t>(part->length));
    onJpeg(stream, save);
}

void DicomWebThumbnailResultHandler::onJpeg(MemZubStream& stream, bool save) {
    const std::uint64_t length = stream.getLength();
    if (length == 0)
        throw ZubReadException(util::getMessage(msg::kInvalidJpegSize));
    std::string bytes(static_cast<std::size_t>(length), '\0');
    stream.setPosition(0);
    stream.read(bytes.data(), bytes.size());
    // The copy is written before decoding, so a JPEG that the decoder rejects can still be looked
    // at on disk.
    if (LogWriter* wadoLog = dw::wadoLogOf(m_log); wadoLog && save)
        dw::writeCopy(*wadoLog,
                      "wadouri_image_" + m_image->getSopInstanceUID() + "_" + dw::timeStamp() + ".jpg",
                      bytes.data(), bytes.size());
    // This comes after the length check, so an empty answer throws while the image record is still
    // untouched.
    m_image->discardFileHeader();
    QIDOClient::setThumbnailFromJpeg(bytes, m_image, m_log);
}

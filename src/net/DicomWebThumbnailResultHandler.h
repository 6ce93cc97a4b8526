#pragma once

#include <cstdint>
#include <string>

#include "server/CHttpRequestExt.h"

class ImageInfo;
class LogWriter;
class MemZubStream;

/// Fetches one JPEG (a WADO-URI image, a WADO-RS rendered image or thumbnail) and puts it into
/// an image record. Every failure is thrown as ZubReadException.
class DicomWebThumbnailResultHandler : public CHttpRequestExt {
public:
    /// Kinds of request.
    enum Kind : int { kWadoUri = 1, kRendered = 2, kThumbnail = 3 };
    /// Location headers followed in a row for one thumbnail.
    static constexpr int kMaxLocationHops = 3;
    /// The most bytes one thumbnail or rendered image may bring: a JPEG of a whole large frame
    /// stays far below, and a server that sends without end stops here.
    static constexpr std::uint64_t kMaxJpegAnswerBytes = std::uint64_t{64} << 20;

    DicomWebThumbnailResultHandler(LogWriter* log, ImageInfo* image);
    ~DicomWebThumbnailResultHandler() override = default;

    /// Sets the trusted certificates of the site's own authority for https URLs.
    void setCaFile(const std::string& path) { m_caFile = path; }

    /// GETs the URL as image/jpeg and decodes the answer into the image. A thumbnail answer
    /// (kind 3) with a Location header is fetched from there instead: at most kMaxLocationHops
    /// in a row, relative ones resolved against the request, never from https down to http.
    void request(int kind, const std::string& url, bool save, bool useContentLength, int readBufferSize,
                 int connectTimeout, int recvTimeout, int sendTimeout);
    /// Stores (with save and the WADO log on) and decodes one received JPEG.
    void onJpeg(MemZubStream& stream, bool save);

    /// The Location target against the request URL; empty when it may not be followed.
    static std::string resolveLocation(const std::string& requestUrl, const std::string& location);

protected:
    void onAnswer(MemZubStream& body) override { onJpeg(body, false); }

private:
    void requestHop(int kind, const std::string& url, bool save, bool useContentLength, int readBufferSize,
                    int connectTimeout, int recvTimeout, int sendTimeout, int hops);

    LogWriter* m_log;
    ImageInfo* m_image;
    std::string m_caFile;
};

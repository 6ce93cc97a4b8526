/*
 * Builds WADO-URI query URLs for JPEG thumbnails and hands them to a thumbnail handler, which
 * works on the image record it is given. Settings and the CA file are stored beforehand and passed
 * along with each request. Each fetch uses its own handler, and the fetching methods are const, so
 * a fetch leaves the client's settings unchanged.
 */
#include "net/WADOURIClient.h"

#include <charconv>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "net/DicomWeb.h"
#include "net/DicomWebThumbnailResultHandler.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr const char* kWadoUriJpegContentType = "image/jpeg";

} // namespace

WADOURIClient::WADOURIClient(DicomWeb* owner, std::string baseUrl)
    : m_owner(owner), m_baseUrl(std::move(baseUrl)) {}

// The fallback values equal the member initialisers, so a missing key and a client that was never
// configured behave alike.
void WADOURIClient::loadSettings(const IniFile& local, const std::string& section) {
    m_saveThumbnail = local.getBool(section, "SAVE_THUMBNAIL", false);
    m_connectTimeout = local.getInt(section, "WADO_CONNECT_TIMEOUT", 30, 0, 0);
    m_recvTimeout = local.getInt(section, "WADO_RECV_TIMEOUT", 180, 0, 0);
    m_sendTimeout = local.getInt(section, "WADO_SEND_TIMEOUT", 180, 0, 0);
}

std::string WADOURIClient::makeUrl(const ImageInfo& image, int thumbnailSize) const {
    const StudyInfo* study = image.getOwner();
    // UIDs are percent-encoded rather than refused, as they stand in a query here and not in a
    // path. Without a study the studyUID value is empty.
    std::string url = m_baseUrl + "?requestType=WADO&studyUID=" +
                      util::urlEncode(study ? study->getValue(StudyColumn::StudyIuid).str() : std::string()) +
                      "&seriesUID=" + util::urlEncode(image.getAttribute(ImageAttribute::SeriesInstanceUid));
    if (!(m_owner && m_owner->isSeriesThumbnail())) {
        url += "&objectUID=" + util::urlEncode(image.getSopInstanceUID());
        const std::string& frame = image.getAttribute(ImageAttribute::FrameNumber);
        if (!frame.empty()) {
            // The attribute counts from 0 and the request from 1, so "4" is sent as 5. Text that
            // does not parse leaves the 0 in place and asks for frame 1.
            long number = 0;
            std::from_chars(frame.data(), frame.data() + frame.size(), number);
            url += "&frameNumber=" + std::to_string(number + 1);
        }
    }
    // The content type goes unencoded: "/" may stand in a query, a server that decodes the query
    // reads the same value, and Orthanc, which compares it undecoded, refuses "image%2Fjpeg".
    const std::string size = std::to_string(thumbnailSize);
    return url + "&contentType=" + kWadoUriJpegContentType + "&rows=" + size + "&columns=" + size;
}

void WADOURIClient::retrieveThumbnail(ImageInfo* image, LogWriter* log, int thumbnailSize,
                                      bool useContentLength, int readBufferSize) const {
    if (!image || !image->getOwner())
        return;
    DicomWebThumbnailResultHandler handler(log, image);
    handler.setCaFile(m_caFile);
    handler.request(DicomWebThumbnailResultHandler::kWadoUri, makeUrl(*image, thumbnailSize), m_saveThumbnail,
                    useContentLength, readBufferSize, m_connectTimeout, m_recvTimeout, m_sendTimeout);
}

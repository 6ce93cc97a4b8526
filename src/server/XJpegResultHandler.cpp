/*
 * Asks the image server for a JPEG rendering of one image and decodes it into the ImageInfo.
 * requestXJpeg builds and logs the query, then runs a handler on the stack whose onAnswer gets the
 * answer's body. The handler keeps plain pointers, so the requester, logger and image must outlive
 * the get call.
 */
#include "server/XJpegResultHandler.h"

#include <vector>

#include "core/files/LogWriter.h"
#include "core/streams/MemZubStream.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"
#include "server/ImageRequest.h"
#include "server/ImageResultHandler.h"
#include "server/JpegDecode.h"
#include "server/ServerMessages.h"
#include "server/ServerQuery.h"
#include "server/ZubRequester.h"

XJpegResultHandler::XJpegResultHandler(ZubRequester* requester, LogWriter* logger, const CTagDic* dictionary,
                                       ImageInfo* image, int mode, bool first, bool second)
    : m_mode(mode), m_image(image), m_requester(requester), m_dictionary(dictionary), m_logger(logger),
      m_first(first), m_second(second) {}

XJpegResultHandler::~XJpegResultHandler() = default;

void XJpegResultHandler::onAnswer(MemZubStream& body) {
    const std::uint64_t length = body.getLength();
    // An empty body is refused here, before the image is changed.
    if (length == 0)
        throwServerMessage(kMsgInvalidJpegSize);
    const std::vector<std::uint8_t> bytes = readPayload(body, static_cast<std::int32_t>(length));
    ImageHeader* header = m_image->getAttributeHeader();
    // A copy by value, because the fields behind header are overwritten below.
    const ImageHeader saved = header != nullptr ? *header : ImageHeader();
    m_image->discardFileHeader();
    decodeJpegToImage(bytes.data(), bytes.size(), 1, *m_image, m_logger, false);
    if (header != nullptr) {
        // The window spans 128 - 128 = 0 to 128 + 128 = 256, the whole range of 8-bit samples.
        header->windowValid = true;
        header->windowWidth = 256.0;
        header->windowCenter = 128.0;
        header->windowSuvScaled = false;
    }
    m_image->applyDisplaySettings();
    // Comes last, so that applyDisplaySettings still runs with the 8-bit window in place.
    if (header != nullptr)
        *header = saved;
}

std::string xJpegQuery(const ZubRequester& requester, const StudyInfo& study, const ImageInfo& image,
                       int matrix) {
    using namespace imagerequest;
    // These attributes enter the query without URL encoding, so a value that isRawValue rejects is
    // reported through refuseValue and stops the request before anything is sent.
    const auto raw = [&requester](const char* what, const std::string& value) {
        if (!serverquery::isRawValue(value)) {
            serverquery::refuseValue(requester, what, value);
            throw ZubReadException(std::string("invalid ") + what + " [" + value + "]");
        }
        return value;
    };
    return identityBlock(requester, study, image) + "&" + position(requester, image, true) + "&" +
           disc(requester, image) + "&flag12=" + raw("flag12", image.getAttribute(7)) +
           "&wlScale=" + raw("wlScale", image.getAttribute(10)) +
           "&offset=" + raw("offset", image.getAttribute(11)) + "&matrics=" + std::to_string(matrix) +
           "&imageType=dicom&square=true&outtable=false";
}

void requestXJpeg(ZubRequester& requester, LogWriter* logger, const CTagDic* dictionary,
                  const StudyInfo& study, ImageInfo& image, int matrix) {
    const std::string query = xJpegQuery(requester, study, image, matrix);
    if (logger)
        logger->write(0, "request [" + query + "]");
    XJpegResultHandler handler(&requester, logger, dictionary, &image, 0, false, false);
    handler.get(requester.getUrl() + "?xJpeg&" + query);
}

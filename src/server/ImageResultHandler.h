#pragma once

#include <vector>

#include "server/ZubHandler.h"

class CTagDic;
class ImageInfo;
class LogWriter;
class ZubRequester;

/// Loads an image record from an image answer: the image itself (JPEG for the thumbnail and
/// full-size types, a DICOM file in mode 2), and the header, look-up table, annotation and raw
/// pixel records that come with it. The local image store feeds it whole files as one field.
class ImageResultHandler : public ZubHandler {
public:
    ImageResultHandler(ZubRequester* requester, LogWriter* logger, const CTagDic* dictionary,
                       ImageInfo* image, int mode, bool headerOnly, bool withFrames);
    ~ImageResultHandler() override;

    void onField(ZubStream& stream, std::int32_t length) override;
    void onHeaderData(ZubStream& stream, std::int32_t length) override;
    void onLutData(ZubStream& stream, std::int32_t length) override;
    void onAnnotationData(ZubStream& stream, std::int32_t length) override;
    void onPixelData(ZubStream& stream, std::int32_t length) override;

    /// Makes every frame record of the image's instance (other than the image, not excluded
    /// from sharing, free at once and without a DICOM object) share the image's DICOM object;
    /// with reset through ImageInfo::resetFromDicom, else ImageInfo::setDicom.
    static void shareWithFrames(ImageInfo& image, bool reset);

private:
    void readDicom(ZubStream& stream, std::int32_t length);
    void readJpeg(ZubStream& stream, std::int32_t length);

    int m_mode;
    ImageInfo* m_image;
    ZubRequester* m_requester;
    const CTagDic* m_dictionary;
    LogWriter* m_logger;
    bool m_headerOnly;
    bool m_withFrames;
};

/// The next length bytes of the stream; a short read raises message 957 with the length. The
/// buffer grows as the bytes arrive, never to a claimed length before them.
std::vector<std::uint8_t> readPayload(ZubStream& stream, std::int32_t length);

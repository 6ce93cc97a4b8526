#pragma once

#include "server/CHttpRequestExt.h"

class CTagDic;
class ImageInfo;
class LogWriter;
class StudyInfo;
class ZubRequester;

/// Decodes the image server's xJpeg thumbnail answer into the image record: an 8-bit JPEG shown
/// with the window 256 / 128, the record's own header left as it was.
class XJpegResultHandler : public CHttpRequestExt {
public:
    XJpegResultHandler(ZubRequester* requester, LogWriter* logger, const CTagDic* dictionary,
                       ImageInfo* image, int mode, bool first, bool second);
    ~XJpegResultHandler() override;

protected:
    void onAnswer(MemZubStream& body) override;

private:
    int m_mode;
    ImageInfo* m_image;
    ZubRequester* m_requester;
    const CTagDic* m_dictionary;
    LogWriter* m_logger;
    bool m_first;
    bool m_second;
};

/// The xJpeg query of an image ("createDate=...&...&imageType=dicom&square=true&outtable=false").
std::string xJpegQuery(const ZubRequester& requester, const StudyInfo& study, const ImageInfo& image,
                       int matrix);
/// Fetches the image's thumbnail through the xJpeg service of the requester's server; failures
/// raise CHttpRequestExt::HttpRequestException or ZubReadException.
void requestXJpeg(ZubRequester& requester, LogWriter* logger, const CTagDic* dictionary,
                  const StudyInfo& study, ImageInfo& image, int matrix);

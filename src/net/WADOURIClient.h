#pragma once

#include <string>

class DicomWeb;
class ImageInfo;
class IniFile;
class LogWriter;

/// The WADO-URI client of one DICOMweb server: JPEG thumbnails of images (or of series, when
/// the server is set to series thumbnails) from its endpoint, taken as configured.
class WADOURIClient {
public:
    WADOURIClient(DicomWeb* owner, std::string baseUrl);

    void loadSettings(const IniFile& local, const std::string& section);

    const std::string& getBaseUrl() const { return m_baseUrl; }
    bool isSaveThumbnail() const { return m_saveThumbnail; }
    int getConnectTimeout() const { return m_connectTimeout; }
    int getRecvTimeout() const { return m_recvTimeout; }
    int getSendTimeout() const { return m_sendTimeout; }
    void setCaFile(const std::string& path) { m_caFile = path; }

    /// The request URL of the image's thumbnail at the size.
    std::string makeUrl(const ImageInfo& image, int thumbnailSize) const;
    /// Fetches the thumbnail into the image; failures throw ZubReadException. Nothing without
    /// an image or its study.
    void retrieveThumbnail(ImageInfo* image, LogWriter* log, int thumbnailSize, bool useContentLength,
                           int readBufferSize) const;

private:
    DicomWeb* m_owner;
    std::string m_baseUrl;
    bool m_saveThumbnail = false;
    int m_connectTimeout = 30;
    int m_recvTimeout = 180;
    int m_sendTimeout = 180;
    std::string m_caFile;
};

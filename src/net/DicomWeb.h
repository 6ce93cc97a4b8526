#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/DicomWebImageSource.h"

class IniFile;
class QIDOClient;
class QIDOQueryCondition;
class StudyInfo;
class StudyInfoList;
class WADORSClient;
class WADOURIClient;
class ZubRequester;

/// The settings of one DICOMweb server: whether it takes part in searches, its QIDO-RS,
/// WADO-URI and WADO-RS endpoints, how thumbnails of its images are fetched and the read-buffer
/// settings of its requests. An image server's requester holds one as its DICOMweb companion.
///
/// It owns one client per configured endpoint (QIDO-RS, WADO-URI, WADO-RS); callers ask it
/// whether a way of fetching applies to an image and then ask it to fetch, and it forwards to the
/// right client with its own buffer settings. Without a client every fetch reports false or null.
class DicomWeb : public DicomWebImageSource {
public:
    /// forClient selects the client's thumbnail type as the effective one (else the image's);
    /// serverNumber 0 is the image server's own endpoints.
    DicomWeb(bool forClient, int serverNumber);
    ~DicomWeb() override;

    /// Reads the settings from section "SERVER" for server 0, else "DICOMWEB:<number>".
    bool load(const IniFile* common, const IniFile& local);
    /// Marks the object as sub-server n's and reads its settings from the section; its WADO
    /// endpoints come from "SUB_WADOURI<n>" and "SUB_WADOURL<n>" of section "SERVER".
    bool loadSubServer(const IniFile* common, const IniFile& local, const std::string& section, int n);
    /// Reads every setting from the section of the local file (and the xJpeg option of the
    /// common one, for server 0). Always true.
    bool loadSettings(const IniFile* common, const IniFile& local, const std::string& section);

    bool isForClient() const { return m_forClient; }
    int getServerNumber() const { return m_serverNumber; }
    bool isQueryEnabled() const { return m_queryEnabled; }
    bool isRetrieveOnlySeries() const { return m_retrieveOnlySeries; }
    bool isClientSeriesThumbnail() const { return m_clientSeriesThumbnail; }
    bool isUseContentLengthBufferSize() const { return m_useContentLengthBufferSize; }
    int getRetrieveBufferSize() const { return m_retrieveBufferSize; }
    int getClientThumbnailType() const { return m_clientThumbnailType; }
    /// The client gets no image thumbnails from this server: no client thumbnail type, or
    /// series only without client series thumbnails.
    bool lacksClientThumbnails() const {
        return m_clientThumbnailType == 0 || (m_retrieveOnlySeries && !m_clientSeriesThumbnail);
    }
    int getImageThumbnailType() const { return m_imageThumbnailType; }
    /// The client's thumbnail type when made for the client, else the image's.
    int getEffectiveThumbnailType() const {
        return m_forClient ? m_clientThumbnailType : m_imageThumbnailType;
    }
    int getThumbnailSize() const { return m_thumbnailSize; }
    bool isSubServer() const { return m_isSubServer; }
    int getSubServerNumber() const { return m_subServerNumber; }
    /// The endpoints; empty when the server has none.
    const std::string& getQidoUrl() const { return m_qidoUrl; }
    const std::string& getWadoUriUrl() const { return m_wadoUriUrl; }
    const std::string& getWadoRsUrl() const { return m_wadoRsUrl; }
    /// The section the endpoints' own settings are read from.
    const std::string& getSection() const { return m_section; }

    /// Trusted certificates of the site's own authority ("HTTPS_CA_FILE" of section "SERVER"),
    /// handed to every client for https URLs.
    const std::string& getCaFile() const { return m_caFile; }

    /// The clients; null when the endpoint is not configured.
    QIDOClient* getQidoClient() const { return m_qidoClient.get(); }
    WADOURIClient* getWadoUriClient() const { return m_wadoUriClient.get(); }
    WADORSClient* getWadoRsClient() const { return m_wadoRsClient.get(); }

    /// Both the series-only retrieval and the client's series thumbnail are on.
    bool isSeriesThumbnail() const { return m_retrieveOnlySeries && m_clientSeriesThumbnail; }
    /// The QIDO client's fuzzy matching; false without one.
    bool isFuzzyMatching() const;
    /// The QIDO client's label; empty without one.
    std::string getQidoLabel() const;
    /// A WADO-RS client exists and fetches frames rendered.
    bool isRetrieveFrame() const;

    // ---- which way applies to an image ---------------------------------------------------------

    bool canWadoThumbnail(const ImageInfo* image) const;
    bool canDicomThumbnail(const ImageInfo* image) const;
    bool canQidoThumbnail(const ImageInfo* image) const;
    bool canRetrieve(const ImageInfo* image) const;

    // ---- fetching (false or null without the client it needs) -----------------------------------

    bool retrieveFrames(ImageInfo* image, LogWriter* logger);
    void saveDicomFile(const ImageInfo* image, LogWriter* logger, const std::string& path);
    bool retrieveImage(ImageInfo* image, LogWriter* logger);
    bool retrieveMetadata(const ImageInfo* image, LogWriter* logger, SFDicomFile* target);
    /// The WADO thumbnail of the effective type; throws ZubReadException on failure.
    void retrieveThumbnail(ImageInfo* image, LogWriter* logger);
    /// Thumbnail type 4: the image itself over WADO-RS; throws ZubReadException on failure.
    bool retrieveDicomThumbnail(ImageInfo* image, CTagDic& dictionary, LogWriter* logger);
    /// Thumbnail type 5: the QIDO-RS inline thumbnail; throws ZubReadException on failure.
    void retrieveQidoThumbnail(ImageInfo* image, LogWriter* logger);
    /// The series (and images, or placeholders) of a study found on this server.
    bool loadSeries(StudyInfo* study, LogWriter* logger, bool deferInstances);
    /// Searches studies with a QIDO-RS query string (see QIDOQueryCondition::makeQueryString);
    /// maxCount above 0 limits the matches asked for.
    bool searchStudy(ZubRequester* requester, StudyInfoList& list, const std::string& query,
                     LogWriter* logger, int maxCount);
    /// The same with the query string of the condition, made with this server's fuzzy matching.
    bool searchStudy(ZubRequester* requester, StudyInfoList& list, const QIDOQueryCondition& condition,
                     LogWriter* logger, int maxCount);

    /// The application's DICOMweb search list: one server per section "DICOMWEB:<n>" of the local
    /// settings, n = 1, 2, ... while the section exists.
    static std::vector<std::unique_ptr<DicomWeb>> loadSearchList(const IniFile* common, const IniFile& local,
                                                                 bool forClient);

    // ---- image fetch (DicomWebImageSource) -----------------------------------------------------

    bool canRetrieve(const ImageInfo& image) const override { return canRetrieve(&image); }
    std::unique_ptr<SFDicomFile> retrieveDicomFile(const ImageInfo& image, CTagDic& dictionary,
                                                   LogWriter* logger) override;
    void retrieveToFile(const ImageInfo& image, LogWriter* logger, const std::string& path) override;
    bool retrieveImage(ImageInfo& image, LogWriter* logger) override;
    bool retrieveMetadata(const ImageInfo& image, LogWriter* logger, SFDicomFile& target) override;
    bool hasUriThumbnail(const ImageInfo& image) const override;
    void fetchUriThumbnail(ImageInfo& image, LogWriter* logger) override;
    bool hasRenderedFrameThumbnail(const ImageInfo& image) const override;
    void fetchRenderedFrameThumbnail(ImageInfo& image, CTagDic& dictionary, LogWriter* logger) override;
    bool hasQidoThumbnail(const ImageInfo& image) const override;
    void fetchQidoThumbnail(ImageInfo& image, LogWriter* logger) override;
    /// The client's thumbnail type is the image server's xJpeg service (6).
    bool isXJpegThumbnail() const override { return m_clientThumbnailType == kXJpegThumbnail; }
    int getThumbnailMatrix() const override { return m_thumbnailSize; }

    static constexpr int kXJpegThumbnail = 6;

private:
    /// The effective thumbnail type applies to images of the study: a DICOMweb study, or an
    /// image the image server holds no copy of.
    bool isWadoImage(const ImageInfo& image) const;

    bool m_forClient;
    int m_serverNumber;
    bool m_queryEnabled = false;
    bool m_retrieveOnlySeries = false;
    bool m_clientSeriesThumbnail = false;
    bool m_useContentLengthBufferSize = false;
    int m_retrieveBufferSize = 0;
    int m_clientThumbnailType = 0;
    int m_imageThumbnailType = 0;
    int m_thumbnailSize = 80;
    bool m_isSubServer = false;
    int m_subServerNumber = 0;
    std::string m_section;
    std::string m_qidoUrl;
    std::string m_wadoUriUrl;
    std::string m_wadoRsUrl;
    std::string m_caFile;
    std::unique_ptr<QIDOClient> m_qidoClient;
    std::unique_ptr<WADOURIClient> m_wadoUriClient;
    std::unique_ptr<WADORSClient> m_wadoRsClient;
};

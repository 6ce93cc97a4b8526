#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CTagDic;
class DicomWeb;
class ImageInfo;
class IniFile;
class LogWriter;
class SFDicomFile;
class ZubRequesterDicomWeb;
struct DicomWebPart;

/// The WADO-RS client of one DICOMweb server: whole instances as DICOM files, single frames in a
/// negotiated transfer syntax, a frame's native bulk data, the instance metadata, and rendered
/// images and thumbnails. What it fetches goes into an image record.
///
/// UIDs from the server's answers stand in the request paths as they are: a UID that is not
/// digits and dots of at most 64 characters is refused before any request.
class WADORSClient {
public:
    /// Default and ceiling of "WADO_MAX_ANSWER_MB": an answer part's length is a 32-bit count.
    static constexpr int kDefaultMaxAnswerMb = 1024;
    static constexpr int kCeilingMaxAnswerMb = 2047;

    WADORSClient(DicomWeb* owner, std::string baseUrl);

    /// The transfer syntaxes come from "OPTION" of the common file for the image server's own
    /// section (one containing "SERVER"), else from the section; the rest from the section.
    void loadSettings(const IniFile* common, const IniFile& local, const std::string& section);

    const std::string& getBaseUrl() const { return m_baseUrl; }
    const std::string& getTransferSyntax() const { return m_transferSyntax; }
    const std::string& getTransferSyntaxSingle() const { return m_transferSyntaxSingle; }
    bool isMetadataTransfer() const { return m_metadataTransfer; }
    bool isSaveDicom() const { return m_saveDicom; }
    bool isSaveFrame() const { return m_saveFrame; }
    bool isSaveTag() const { return m_saveTag; }
    bool isSaveThumbnail() const { return m_saveThumbnail; }
    int getRetrieveFrameType() const { return m_retrieveFrameType; }
    int getConnectTimeout() const { return m_connectTimeout; }
    int getRecvTimeout() const { return m_recvTimeout; }
    int getSendTimeout() const { return m_sendTimeout; }
    /// The most bytes one WADO-RS answer (an instance, a frame) may bring ("WADO_MAX_ANSWER_MB").
    std::uint64_t getMaxAnswerBytes() const { return m_maxAnswerBytes; }
    void setCaFile(const std::string& path) { m_caFile = path; }
    const std::string& getCaFile() const { return m_caFile; }

    /// The instance URL; false (and a log line) when a UID may not stand in a path.
    bool makeInstanceUrl(const ImageInfo& image, std::string& url, LogWriter* log = nullptr) const;
    /// The frame URL (frame number from attribute 4, counted from 1), without "/BulkData".
    bool makeFrameUrl(const ImageInfo& image, std::string& url, LogWriter* log = nullptr) const;
    /// The frame number sent: attribute 4 plus 1, at least 1.
    static long frameNumberOf(const ImageInfo& image);
    /// The Accept type and compression kind asked for a frame in a transfer syntax.
    static int frameAcceptType(const std::string& transferSyntax, int& compression);

    /// The server can serve the image: an image the image server holds no copy of, or an image
    /// of a study found on a DICOMweb server.
    bool canRetrieve(const ImageInfo* image) const;
    bool fetchInstance(SFDicomFile& target, const ImageInfo& image, CTagDic& dictionary, LogWriter* log,
                       bool useContentLength, int readBufferSize) const;
    std::unique_ptr<SFDicomFile> retrieveDicomFile(const ImageInfo& image, CTagDic& dictionary,
                                                   LogWriter* log, bool useContentLength,
                                                   int readBufferSize) const;
    /// The instance as received, written to the path.
    void saveDicomFile(const ImageInfo& image, LogWriter* log, const std::string& path, bool useContentLength,
                       int readBufferSize) const;
    bool retrieveImage(ImageInfo& image, LogWriter* log, bool useContentLength, int readBufferSize) const;
    bool retrieveFrame(ImageInfo& image, LogWriter* log, bool useContentLength, int readBufferSize) const;
    bool retrieveBulkData(ImageInfo& image, LogWriter* log, bool useContentLength, int readBufferSize) const;
    /// The thumbnail of type 4 (the image itself); throws ZubReadException on every failure.
    bool retrieveImageAsDicom(ImageInfo& image, CTagDic& dictionary, LogWriter* log, bool useContentLength,
                              int readBufferSize) const;

    /// The instance's metadata (DICOM JSON) read into the target.
    bool retrieveMetadata(const ImageInfo& image, LogWriter* log, SFDicomFile& target, bool useContentLength,
                          int readBufferSize) const;
    /// The rendered image of the instance or frame, decoded into the record, at the size of the
    /// attached header. Throws ZubReadException when the answer cannot be used.
    bool retrieveRendered(ImageInfo& image, LogWriter* log, bool useContentLength, int readBufferSize) const;
    /// The URL of a rendered image (kind 2) or thumbnail (kind 3) at the viewport; false when a
    /// UID may not stand in a path.
    bool makeThumbnailUrl(int kind, const ImageInfo& image, int width, int height, std::string& url,
                          LogWriter* log = nullptr) const;
    /// A rendered image or thumbnail decoded into the record; throws ZubReadException.
    void retrieveThumbnail(int kind, ImageInfo& image, LogWriter* log, int width, int height,
                           bool useContentLength, int readBufferSize) const;

private:
    /// The messages of a request that has no usable part, by the caller's spelling.
    struct PartMessages {
        const char* noBoundary;
        const char* noData;
    };
    /// One request of the client: the requester after a successful answer, null after a failure
    /// (whose lines are written).
    /// With an answer folder the answer goes to a file there as it arrives, not into memory.
    std::unique_ptr<ZubRequesterDicomWeb> request(const std::string& url, int acceptType,
                                                  const std::string& transferSyntax, LogWriter* log,
                                                  bool useContentLength, int readBufferSize,
                                                  const PartMessages& messages,
                                                  const std::string& answerFolder = {}) const;
    /// The request of a whole instance, in its own transfer syntax or the configured one.
    std::unique_ptr<ZubRequesterDicomWeb> requestInstance(const ImageInfo& image, LogWriter* log,
                                                          bool useContentLength, int readBufferSize,
                                                          const std::string& answerFolder = {}) const;
    /// One frame (or its bulk data) into the image; copyKind names the copy in the WADO log.
    bool fetchFrame(ImageInfo& image, LogWriter* log, const std::string& url, int acceptType,
                    const std::string& copyKind, int compression, bool useContentLength,
                    int readBufferSize) const;
    /// The series part of every URL: "<base>/studies/<study>/series/<series>/"; false when a UID
    /// may not stand in a path.
    bool makeSeriesBase(const ImageInfo& image, std::string& url, LogWriter* log) const;
    /// A copy of an answer part in the WADO log's folder, after the answer's header text.
    void keepCopy(LogWriter* log, const ZubRequesterDicomWeb& requester, const DicomWebPart& part,
                  const std::string& name) const;
    bool loadFrame(ImageInfo& image, LogWriter* log, const DicomWebPart& part, int compression) const;

    DicomWeb* m_owner;
    std::string m_baseUrl;
    std::string m_transferSyntax;
    std::string m_transferSyntaxSingle;
    bool m_metadataTransfer = false;
    bool m_saveDicom = false;
    bool m_saveFrame = false;
    bool m_saveTag = false;
    bool m_saveThumbnail = false;
    int m_retrieveFrameType = 0;
    int m_connectTimeout = 30;
    int m_recvTimeout = 180;
    int m_sendTimeout = 180;
    std::uint64_t m_maxAnswerBytes = std::uint64_t{kDefaultMaxAnswerMb} << 20;
    std::string m_caFile;
};

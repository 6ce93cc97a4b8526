#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/ZubRequesterAsync.h"

/// One part of a DICOMweb answer: a JSON or JPEG body whole, or one body part of a
/// multipart/related answer (its own headers are not kept).
struct DicomWebPart {
    /// A part with its own copy of the bytes.
    DicomWebPart(const std::uint8_t* bytes, std::size_t count);
    /// A part whose bytes lie inside storage it shares with the other parts of one answer, so
    /// that a study of hundreds of megabytes is not copied again part by part.
    DicomWebPart(const std::shared_ptr<const void>& storage, const std::uint8_t* bytes, std::size_t count);

    std::string contentType;
    std::shared_ptr<const std::uint8_t[]> data; ///< null for an empty part
    std::int32_t length = 0;
};

/// The GET client of the DICOMweb services (QIDO-RS, WADO-RS, WADO-URI, thumbnails): chooses the
/// Accept header, runs the request on the worker and splits the answer into parts.
class ZubRequesterDicomWeb : public ZubRequesterAsync {
public:
    /// Time-outs in seconds.
    ZubRequesterDicomWeb(const std::string& url, int waitTimeout, int connectTimeout, int sendTimeout,
                         int receiveTimeout);
    ~ZubRequesterDicomWeb() override;

    /// Starts a GET of the URL's object path; path is kept, not sent. A second request throws
    /// ZubReadException (3091).
    void request(const std::string& path, const std::string& url) override;
    /// The same GET run on the calling thread: returns when the answer is in (or the request
    /// failed), with the same time-outs; wait then returns at once.
    void requestAndWait(const std::string& path, const std::string& url);
    /// The Accept header text ("accept: ..."), empty until an accept type is set.
    std::string getHeaders() const override { return m_acceptHeader; }

    /// Types 0 to 10 choose the Accept header of the table; other values keep the text.
    void setAcceptType(int type);
    int getAcceptType() const { return m_acceptType; }
    /// Appends "; transfer-syntax=<uid>" to the current Accept header.
    void setTransferSyntax(const std::string& uid);
    void setUseContentLength(bool use) { m_useContentLength = use; }
    /// Read size in KB; 0 reads 131070 bytes at a time.
    void setReadBufferSize(int kilobytes) { m_readBufferSize = kilobytes; }
    /// The most bytes one answer may bring (0: no bound); past it the request fails with a clear
    /// error and nothing of the answer is kept.
    void setAnswerLimit(std::uint64_t bytes) { m_answerLimit = bytes; }
    /// Keeps the answer in an unnamed file in the folder as it arrives instead of in memory
    /// (empty: in memory); the parts then point into a read-only map of that file.
    void setAnswerFolder(std::string folder) { m_answerFolder = std::move(folder); }

    /// After wait: types 0 and 2 give the whole body as one part, the others the parts of the
    /// multipart body. False for a type above 10 and for a part without its delimiter (then no
    /// parts remain).
    bool readResponse();
    int getPartCount() const { return static_cast<int>(m_parts.size()); }
    /// Null for an index outside 0 to count - 1.
    const DicomWebPart* getPart(int index) const;
    /// The header lines of a multipart body, each followed by "\n".
    std::string getResponseText() const { return m_responseText; }
    void clearParts() { m_parts.clear(); }

    /// Splits a multipart/related body at "--<boundary>" lines. The close delimiter ends it; a
    /// body that ends after a whole part without it still succeeds.
    bool splitMultipart(const std::uint8_t* body, std::size_t length, const std::string& boundary);
    /// The same split over a body that storage keeps alive; the parts point into it. delimiters,
    /// when given, holds the offset of every "\r\n--<boundary>" in the body, ascending (as
    /// MultipartDelimiterFinder finds them while the body arrives): the split checks those places
    /// instead of searching the body.
    bool splitShared(const std::shared_ptr<const void>& storage, const std::uint8_t* body, std::size_t length,
                     const std::string& boundary, const std::vector<std::size_t>* delimiters = nullptr);

private:
    /// What the worker runs for a GET, with the settings of this moment.
    std::function<void(CInetHttpThread&)> getProc();

    std::vector<std::unique_ptr<DicomWebPart>> m_parts;
    std::string m_responseText;
    bool m_useContentLength = false;
    int m_readBufferSize = 0;
    int m_acceptType = 0;
    std::uint64_t m_answerLimit = 0;
    std::string m_answerFolder;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/streams/ExpandBuffer.h"
#include "server/MultipartDelimiterFinder.h"

class ZubRequesterAsync;
namespace platform::net {
class HttpResponse;
}

/// The worker of one asynchronous HTTP request: it runs on the requester's thread, collects the
/// status, the headers the DICOMweb services need (content type with its multipart boundary,
/// Warning, Location) and the body, and records what failed. The caller reads the results after
/// the requester's wait has returned; only the body is shared while the worker runs.
class CInetHttpThread {
public:
    /// What failed, by kind: 0 nothing, 4 opening the request, 5 sending or reading, 7 a step
    /// that ended with a failure, 8 a failure with its own text (bad status, no connection).
    struct ErrorInfo {
        int kind = 0;
        int code = 0;
        std::string text;

        /// The stored text for kind 8, else the system text of the code.
        std::string getMessage() const;
        /// The text of a network failure code (12002, 12029, ...) or of a system error number.
        static std::string getSystemMessage(int code);
    };

    enum class Method { Get, Post };

    CInetHttpThread();
    virtual ~CInetHttpThread() = default;
    CInetHttpThread(const CInetHttpThread&) = delete;
    CInetHttpThread& operator=(const CInetHttpThread&) = delete;

    /// Sends the request to the requester's host, port and object path and reads the answer.
    /// POST sends "MfcISAPICommand=<function>&<params>\r\n"; GET sends no body. False when the
    /// request did not complete; the error record says why (a status of 400 or more completes).
    bool run(const ZubRequesterAsync& requester, Method method, const std::string& function,
             const std::string& params);

    /// Kept for callers that size reads from Content-Length; the transfer never allocates from a
    /// length the peer claims, so reads are sized by the setting alone.
    void setUseContentLength(bool use) { m_useContentLength = use; }
    /// Read size in KB; 0 reads 131070 bytes at a time.
    void setReadBufferSize(int kilobytes) { m_readBufferSize = kilobytes; }
    /// The most body bytes one answer may bring (0: no bound). An answer that keeps coming past
    /// it ends the transfer as a failure, and what it brought is given back.
    void setBodyLimit(std::uint64_t bytes) { m_bodyLimit = bytes; }
    /// Collects the body in an unnamed private file in the folder instead of in memory (empty:
    /// in memory); viewBody then maps it read-only.
    void setBodyFolder(std::string folder) { m_bodyFolder = std::move(folder); }

    int getStatus() const { return m_status; }
    const ErrorInfo& getError() const { return m_error; }
    bool isEndOfData() const { return m_endOfData; }
    std::uint32_t getBytesRead() const { return m_bytesRead; }
    /// The body collected so far; read its size with getBodySize.
    const std::uint8_t* getBody() const { return m_body->getData(); }
    std::size_t getBodySize() const;
    /// The body as collected: the storage that keeps it (memory, or a map of the body file), its
    /// bytes and its size.
    struct BodyView {
        std::shared_ptr<const void> storage;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    /// The body's storage itself, for parts that point into it instead of copying; a later run
    /// of this worker collects into new storage while it is shared.
    BodyView viewBody() const;
    const std::string& getContentType() const { return m_contentType; }
    const std::string& getBoundary() const { return m_boundary; }
    /// The part delimiters of a multipart body, found while it arrived.
    const MultipartDelimiterFinder& getDelimiters() const { return m_delimiters; }
    const std::string& getWarning() const { return m_warning; }
    bool hasWarning() const { return m_hasWarning; }
    bool hasMoreResults() const { return m_hasMoreResults; }
    int getAdditionalResultCount() const { return m_additionalResults; }
    const std::string& getLocation() const { return m_location; }

    /// The boundary parameter of a Content-Type value: found without regard to case, kept in
    /// the case given, cut at ";", trimmed, quotes at both ends removed; empty when absent or
    /// when the value starts with it.
    static std::string parseBoundary(const std::string& contentType);
    /// Reads a Warning value: "299 <agent> There are N additional results" sets has-warning and,
    /// for N above 0, has-more-results with the count; other values only keep the text.
    void readWarning(const std::string& warning);

    /// The largest transfer piece.
    static constexpr std::size_t kMaxReadSize = 512 * 1024;

private:
    void clear();
    void emptyBody();
    /// Takes one piece of the body into memory or the body file, within the bound.
    void takeBody(const char* bytes, std::size_t count);
    /// Makes room in memory for the body length the server announces, within the bound and
    /// kMaxBodyReserve, so that a large body lands in one block instead of growing by copies.
    void reserveBody(std::uint64_t announced);
    /// Opens the unnamed body file in the body folder; false when it cannot be made.
    bool openBodyFile();
    bool readAnswer(const platform::net::HttpResponse& response);
    /// The transfer piece size from the settings, within 1 KB and kMaxReadSize.
    std::size_t readSize() const;
    void fail(int kind, int code, std::string text = {});

    bool m_endOfData = false;
    int m_status = 0;
    std::uint32_t m_bytesRead = 0;
    std::shared_ptr<ExpandBuffer> m_body;
    std::uint64_t m_bodyLimit = 0;
    std::uint64_t m_bodyBytes = 0;
    std::string m_bodyFolder;
    std::shared_ptr<int> m_bodyFile; ///< descriptor of the body file, closed when the last user goes
    mutable std::mutex m_lock;
    ErrorInfo m_error;
    std::string m_contentType;
    std::string m_boundary;
    MultipartDelimiterFinder m_delimiters;
    bool m_useContentLength = false;
    int m_readBufferSize = 0;
    std::string m_warning;
    bool m_hasWarning = false;
    bool m_hasMoreResults = false;
    int m_additionalResults = 0;
    std::string m_location;
};

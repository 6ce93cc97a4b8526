#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LogWriter;
class ZubHandler;
class IniFile;
class IniFileMap;
class DicomWebImageSource;

#include "platform/net/Url.h"
#include "server/ServerText.h"

namespace platform::net {
class HttpConnection;
class HttpResponse;
struct HttpRequestOptions;
} // namespace platform::net

/// The client of one image server. Every call is an HTTP POST of
/// "MfcISAPICommand=<function>&<params>\r\n" to the object path of the server's URL; the
/// answer is a record stream, INI text, text lines or a raw file. The server speaks its own
/// code page (kDefaultServerCodePage unless set otherwise): request texts are converted to it, answer texts
/// from it. Requests run on the calling thread; each opens and closes its own connection.
class ZubRequester {
public:
    explicit ZubRequester(LogWriter* logger);
    virtual ~ZubRequester();
    ZubRequester(const ZubRequester&) = delete;
    ZubRequester& operator=(const ZubRequester&) = delete;

    /// The main server: a non-empty ThinSlice URL chains a requester for the ThinSlice server.
    void setServerUrl(const std::string& url, const std::string& thinSliceUrl);
    /// A server of another hospital.
    void setUpSubServer(const std::string& name, const std::string& url, const std::string& hospitalId,
                        const std::string& thinSliceUrl);
    void setName(const std::string& name) { m_name = name; }
    /// Sets both sizes on the whole ThinSlice chain.
    void setBufferSize(int readBufferSize, int sendChunkSize);
    bool setAcceptOwnCert(bool accept);
    void setMakeAnyPathThumbnail(bool make);
    /// The code page of the server's texts (iconv name), on the whole chain.
    void setServerCodePage(const std::string& codePage);
    /// Sets the code page from [SERVER] "SERVER_CODEPAGE" of the settings (default
    /// kDefaultServerCodePage).
    void loadServerCodePage(const IniFile& settings);
    /// The character set (iconv name) the parameters of this requester go out in; empty: the
    /// server's code page. This requester only.
    void setSendCharset(const std::string& charset) { m_sendCharset = charset; }
    const std::string& getSendCharset() const { return m_sendCharset; }
    /// Marks the requester offline (the status file of the last run) or online.
    void setOffline(bool offline) { m_offline = offline; }
    /// A site authority (PEM file) trusted for HTTPS besides none other; empty: the system's
    /// store. On the whole chain.
    void setCaFile(const std::string& path);
    const std::string& getCaFile() const { return m_caFile; }
    // Thumbnail and WADO settings of the image fetch, each on the whole chain.
    void setWadoTransferSyntax(const std::string& syntax);
    void setWadoTransferSyntaxSingle(const std::string& syntax);
    void setClientThumbnailType(int type);
    void setUseXJpegThumbnail(bool use);
    void setXJpegThumbnailSize(int size);
    const std::string& getWadoTransferSyntax() const { return m_wadoTransferSyntax; }
    const std::string& getWadoTransferSyntaxSingle() const { return m_wadoTransferSyntaxSingle; }
    int getClientThumbnailType() const { return m_clientThumbnailType; }
    bool isUseXJpegThumbnail() const { return m_useXJpegThumbnail; }
    int getXJpegThumbnailSize() const { return m_xJpegThumbnailSize; }
    /// The DICOMweb companion of the server, on the whole ThinSlice chain; this requester owns
    /// it, the chain behind it only observes it.
    void setDicomWeb(std::unique_ptr<DicomWebImageSource> server);

    std::string getHospitalId() const { return m_hospitalId; }
    const std::string& getName() const { return m_name; }
    /// The log the requester writes to; null when none.
    LogWriter* getLogger() const { return m_logger; }
    const std::string& getUrl() const { return m_url; }
    platform::net::UrlScheme getScheme() const { return m_scheme; }
    const std::string& getHost() const { return m_host; }
    const std::string& getObjectPath() const { return m_object; }
    std::uint16_t getPort() const { return m_port; }
    ZubRequester* getThinSlice() const { return m_thinSlice.get(); }
    /// The DICOMweb companion; null when none.
    DicomWebImageSource* getDicomWeb() const { return m_dicomWeb; }
    bool isMakeAnyPathThumbnail() const { return m_makeAnyPathThumbnail; }
    bool isAcceptOwnCert() const { return m_acceptOwnCert; }
    bool isOffline() const { return m_offline; }
    bool isSubServer() const { return m_subServer; }
    bool isThinSlice() const { return m_isThinSlice; }
    bool isMainServer() const { return !m_subServer && !m_isThinSlice; }
    int getReadBufferSize() const { return m_readBufferSize; }
    int getSendChunkSize() const { return m_sendChunkSize; }
    const std::string& getServerCodePage() const { return m_codePage; }

    /// Sends the function and parses the answer into the handler. A negative read buffer size
    /// takes the requester's.
    virtual void request(const std::string& function, const std::string& params, ZubHandler& handler,
                         int readBufferSize = -1);
    /// Reads the answer as INI text into the store.
    void requestIni(const std::string& function, const std::string& params, IniFile& ini);
    /// Every line of the answer (cleared first); empty lines left out with skipEmpty.
    void requestLines(const std::string& function, const std::string& params, std::vector<std::string>& lines,
                      bool skipEmpty);
    /// The first line of the answer; empty while offline.
    std::string requestString(const std::string& function, const std::string& params);
    /// Hands the open answer to the handler's onRawResponse.
    void requestStream(const std::string& function, const std::string& params, ZubHandler& handler);
    /// Sends a long value in chunks, each resent while the server answers "locked".
    void putChunked(const std::string& function, const std::string& params, const std::string& value);

    /// GETs a document of the server's own origin (an absolute path with its query, as in
    /// "/zub/app?reportPreview&no=1") with the requester's connection rules (its certificate
    /// authority, its own-certificate switch) and returns the body. Throws ZubReadException for
    /// a status other than 200 or a network failure.
    std::string requestPage(const std::string& object);
    /// Asks the server to echo; the way back online.
    bool echo();
    /// The server's version, "0.0.0.0" when it cannot be asked.
    std::string getServerVersion();
    /// The common settings "KyCommon.ini", fetched once; null on failure. Owned here.
    IniFile* getProfile();
    bool getOptionState(const std::string& key);
    bool putOperationLog(const std::string& user, const std::string& exam, const std::string& action,
                         const std::string& patientId, const std::string& patientName,
                         const std::string& studyDate, const std::string& modality, const std::string& note);
    /// True when the server's database has the table (and the column, when one is named).
    bool checkDBExist(const std::string& table, const std::string& column);

    /// The pause before a chunk answered "locked" is sent again.
    void setLockedRetryWait(std::chrono::milliseconds wait) { m_lockedRetryWait = wait; }

protected:
    /// Opens a connection to the server.
    std::unique_ptr<platform::net::HttpConnection> connect() const;
    /// POSTs the function and returns the answer with status 200; throws ZubReadException for
    /// a refused buffer size or another status, platform::net::HttpError for network failures.
    std::unique_ptr<platform::net::HttpResponse> postRequest(platform::net::HttpConnection& connection,
                                                             const std::string& function,
                                                             const std::string& params, int readBufferSize);

private:
    void parseUrl(const std::string& url);
    void chainThinSlice(const std::string& thinSliceUrl);
    /// Runs one answer shape; a network failure puts a sub server offline and becomes a
    /// ZubReadException with its text.
    template <typename Body> auto withConnection(Body body);
    /// Posts with the requester's buffer size and hands the answer to use; a network failure
    /// becomes a ZubReadException without a log line.
    template <typename Use> auto withAnswer(const std::string& function, const std::string& params, Use use);
    std::string fromServer(const std::string& text) const;
    std::string firstLine(platform::net::HttpResponse& response) const;
    void putChunk(platform::net::HttpConnection& connection, const std::string& prefix, bool first, bool last,
                  const std::string& chunk);
    std::string maskSecrets(const std::string& params) const;
    /// The options every request of this requester is sent with.
    platform::net::HttpRequestOptions requestOptions(int readBufferSize) const;
    /// The code page the request body goes out in.
    const std::string& sendCodePage() const { return m_sendCharset.empty() ? m_codePage : m_sendCharset; }
    /// Runs set on this requester and every one chained behind it.
    template <typename Set> void forChain(Set set);
    int effectiveBufferSize(int readBufferSize) const;

    LogWriter* m_logger;
    std::unique_ptr<DicomWebImageSource> m_ownDicomWeb;
    DicomWebImageSource* m_dicomWeb = nullptr;
    std::unique_ptr<ZubRequester> m_thinSlice;
    std::string m_agent = "KyClient";
    bool m_subServer = false;
    bool m_isThinSlice = false;
    std::string m_url;
    std::string m_name;
    std::string m_host;
    std::string m_object;
    std::string m_hospitalId;
    std::string m_serverVersion;
    std::unique_ptr<IniFileMap> m_commonSettings;
    std::uint16_t m_port = 0;
    int m_readBufferSize = 131072;
    int m_sendChunkSize = 2048;
    bool m_offline = false;
    bool m_makeAnyPathThumbnail = false;
    platform::net::UrlScheme m_scheme = platform::net::kSchemeOther;
    bool m_acceptOwnCert = false;
    std::string m_codePage = kDefaultServerCodePage;
    std::string m_sendCharset;
    std::string m_caFile;
    std::string m_wadoTransferSyntax;
    std::string m_wadoTransferSyntaxSingle;
    int m_clientThumbnailType = 0;
    bool m_useXJpegThumbnail = false;
    int m_xJpegThumbnailSize = 80;
    std::chrono::milliseconds m_lockedRetryWait{500};
};

/// The text with every single quote doubled, for values placed between quotes in a WHERE text.
std::string escapeSQLQuotes(const std::string& text);

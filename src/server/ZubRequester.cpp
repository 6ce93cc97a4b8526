/*
 * Sends commands to an image server as HTTP form posts and hands the answers on as records,
 * settings, lines or one text. Each command opens its own connection and reads the answer before
 * that connection goes out of scope. request, withAnswer and putChunked work inside
 * withConnection, where a network failure on a sub-server also sets m_offline; calls that check
 * this flag then stop before connecting, until echo reaches the server again. Requesters can be
 * linked through m_thinSlice, and shared settings are written along that chain.
 */
#include "server/ZubRequester.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <thread>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "core/streams/FileZubStream.h"
#include "core/text/TextUtil.h"
#include "platform/db/SqlLiteral.h"
#include "platform/net/HttpConnection.h"
#include "platform/net/Url.h"
#include "server/AnswerBounds.h"
#include "server/CheckDBExistHandler.h"
#include "server/DicomWebImageSource.h"
#include "server/HttpAnswerFile.h"
#include "server/ServerMessages.h"
#include "server/ServerText.h"
#include "server/ZubHandler.h"

namespace {

using platform::net::HttpConnection;
using platform::net::HttpError;
using platform::net::HttpResponse;

constexpr const char* kZubRequesterHeaderText = "Accept: User-Agent: HttpRequester\r\n";
constexpr int kLockedTries = 10;
constexpr int kMinimumChunkSize = 256;
/// Windows' text for a refused parameter, which the buffer-size messages carry.
constexpr const char* kInvalidParameter = "The parameter is incorrect.";

/// Every answer shape turns network failures into this, after noting them.
struct NetworkFailure {
    // The struct does not derive from std::exception, so a handler for that type misses it:
    // whoever calls withConnection must catch it by name.
    int code;
    std::string text;
};

/// The most bytes a text answer (settings, lines, a first line) may bring: as a record answer's,
/// far beyond any real one, so that a server that answers without end stops here.
constexpr std::uint64_t kMaxTextAnswerBytes = answer_bounds::kMaxRecordAnswerBytes;

/// The answer's text to its end, or to its first line feed with untilLineFeed (what follows
/// in the same piece may come along); past the bound it throws ZubReadException.
std::string readText(HttpResponse& response, bool untilLineFeed) {
    std::string text;
    char buffer[16384];
    while (const std::size_t n = response.read(buffer, sizeof buffer)) {
        text.append(buffer, n);
        // Only the piece just added is searched, from size - n on. The test stands before the
        // bound, so a line feed in the piece that passes the bound still ends the read normally.
        if (untilLineFeed && text.find('\n', text.size() - n) != std::string::npos)
            break;
        if (text.size() > kMaxTextAnswerBytes)
            throw ZubReadException(answer_bounds::bytesPassed(kMaxTextAnswerBytes));
    }
    return text;
}

// Gives what follows the first occurrence of key, or an empty text without one. With key "pid=",
// "pid=12&x=1" gives "12" when toAmpersand is set and "12&x=1" when not.
std::string afterKey(const std::string& params, const std::string& key, bool toAmpersand) {
    const auto at = params.find(key);
    if (at == std::string::npos)
        return {};
    const std::string rest = params.substr(at + key.size());
    return toAmpersand ? rest.substr(0, rest.find('&')) : rest;
}

} // namespace

ZubRequester::ZubRequester(LogWriter* logger) : m_logger(logger) {}

ZubRequester::~ZubRequester() = default;

void ZubRequester::parseUrl(const std::string& url) {
    // The text is kept even when parsing fails, and the request log shows it.
    m_url = url;
    platform::net::ParsedUrl parsed;
    const bool ok = platform::net::parseUrl(url, parsed);
    m_scheme = ok ? parsed.scheme : platform::net::kSchemeOther;
    // ftp and gopher URLs name no image server: requests then fail at the connection.
    if (!ok || m_scheme == platform::net::kSchemeFtp || m_scheme == platform::net::kSchemeGopher) {
        m_host.clear();
        m_object.clear();
        m_port = 0;
        return;
    }
    m_host = parsed.host;
    m_object = parsed.object;
    m_port = parsed.port;
}

void ZubRequester::chainThinSlice(const std::string& thinSliceUrl) {
    if (thinSliceUrl.empty())
        return;
    // The new requester gets only the code page and the DICOMweb source from this one. Other chain
    // settings, such as the CA file or buffer sizes, must be set after linking to reach it.
    m_thinSlice = std::make_unique<ZubRequester>(m_logger);
    // The empty second URL ends the chain here. The call also clears m_subServer, so
    // withConnection does not put the ThinSlice requester offline after a network failure.
    m_thinSlice->setServerUrl(thinSliceUrl, "");
    m_thinSlice->m_isThinSlice = true;
    m_thinSlice->m_codePage = m_codePage;
    m_thinSlice->m_dicomWeb = m_dicomWeb;
}

void ZubRequester::setServerUrl(const std::string& url, const std::string& thinSliceUrl) {
    m_subServer = false;
    m_hospitalId.clear();
    parseUrl(url);
    chainThinSlice(thinSliceUrl);
}

void ZubRequester::setUpSubServer(const std::string& name, const std::string& url,
                                  const std::string& hospitalId, const std::string& thinSliceUrl) {
    m_subServer = true;
    m_hospitalId = hospitalId;
    m_name = name;
    parseUrl(url);
    chainThinSlice(thinSliceUrl);
}

void ZubRequester::setBufferSize(int readBufferSize, int sendChunkSize) {
    for (ZubRequester* r = this; r; r = r->m_thinSlice.get()) {
        r->m_readBufferSize = readBufferSize;
        r->m_sendChunkSize = sendChunkSize;
    }
}

bool ZubRequester::setAcceptOwnCert(bool accept) {
    m_acceptOwnCert = accept;
    return true;
}

// Applies set to this requester and then to those linked behind it at this moment; one linked
// later is not reached.
template <typename Set> void ZubRequester::forChain(Set set) {
    for (ZubRequester* r = this; r; r = r->m_thinSlice.get())
        set(*r);
}

void ZubRequester::setCaFile(const std::string& path) {
    forChain([&](ZubRequester& r) { r.m_caFile = path; });
}

void ZubRequester::setWadoTransferSyntax(const std::string& syntax) {
    forChain([&](ZubRequester& r) { r.m_wadoTransferSyntax = syntax; });
}

void ZubRequester::setWadoTransferSyntaxSingle(const std::string& syntax) {
    forChain([&](ZubRequester& r) { r.m_wadoTransferSyntaxSingle = syntax; });
}

void ZubRequester::setClientThumbnailType(int type) {
    forChain([&](ZubRequester& r) { r.m_clientThumbnailType = type; });
}

void ZubRequester::setUseXJpegThumbnail(bool use) {
    forChain([&](ZubRequester& r) { r.m_useXJpegThumbnail = use; });
}

void ZubRequester::setXJpegThumbnailSize(int size) {
    forChain([&](ZubRequester& r) { r.m_xJpegThumbnailSize = size; });
}

// Built anew for each post, so a changed certificate setting takes effect with the next one.
platform::net::HttpRequestOptions ZubRequester::requestOptions(int readBufferSize) const {
    platform::net::HttpRequestOptions options;
    options.acceptOwnCertificate = m_acceptOwnCert;
    options.caFile = m_caFile;
    options.readBufferSize = readBufferSize;
    return options;
}

void ZubRequester::setDicomWeb(std::unique_ptr<DicomWebImageSource> server) {
    // Taken before the move empties server. Only this requester owns the object; the linked ones
    // hold the bare pointer, so all views are rewritten together when the source is replaced, and
    // a null source clears them.
    DicomWebImageSource* view = server.get();
    m_ownDicomWeb = std::move(server);
    for (ZubRequester* r = this; r; r = r->m_thinSlice.get())
        r->m_dicomWeb = view;
}

void ZubRequester::setMakeAnyPathThumbnail(bool make) {
    for (ZubRequester* r = this; r; r = r->m_thinSlice.get())
        r->m_makeAnyPathThumbnail = make;
}

void ZubRequester::setServerCodePage(const std::string& codePage) {
    for (ZubRequester* r = this; r; r = r->m_thinSlice.get())
        r->m_codePage = codePage;
}

void ZubRequester::loadServerCodePage(const IniFile& settings) {
    setServerCodePage(settings.getString("SERVER", "SERVER_CODEPAGE", kDefaultServerCodePage));
}

std::string ZubRequester::fromServer(const std::string& text) const {
    return textFromServer(text, m_codePage);
}

// Without a line feed the whole text is the line. A carriage return before the line feed stays in
// the result.
std::string ZubRequester::firstLine(HttpResponse& response) const {
    const std::string text = readText(response, true);
    return fromServer(text.substr(0, text.find('\n')));
}

// Used for the log only; the request keeps its values. "user=a&pass=b" becomes "user=a&pass=***".
std::string ZubRequester::maskSecrets(const std::string& params) const {
    std::vector<std::string> pieces;
    util::split(pieces, params, "&");
    std::string masked;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        const std::string name = piece.substr(0, piece.find('='));
        if ((name == "pass" || name == "PASSWD") && piece.find('=') != std::string::npos)
            piece = name + "=***";
        masked += (i ? "&" : "") + piece;
    }
    return masked;
}

// A negative size, such as the -1 most callers here pass, selects the requester's own setting;
// zero is passed on and refused in postRequest.
int ZubRequester::effectiveBufferSize(int readBufferSize) const {
    return readBufferSize < 0 ? m_readBufferSize : readBufferSize;
}

std::unique_ptr<HttpConnection> ZubRequester::connect() const {
    return std::make_unique<HttpConnection>(m_host, m_port, m_scheme == platform::net::kSchemeHttps, m_agent);
}

// Posts one command and returns the answer with its body unread, or throws for a bad buffer size
// or a status other than 200. An HttpError passes through to the caller, which must also keep the
// connection alive while it reads.
std::unique_ptr<HttpResponse> ZubRequester::postRequest(HttpConnection& connection,
                                                        const std::string& function,
                                                        const std::string& params, int readBufferSize) {
    // The level is tested first, so that the parameters are masked only when the line will be
    // written.
    if (m_logger && m_logger->outputLevel <= LOG_DEBUG)
        m_logger->writeFormat(LOG_DEBUG, "HTTP Request(%s)\n FUNCTION  : %s\n PARAMETER : %s", m_url.c_str(),
                              function.c_str(), maskSecrets(params).c_str());
    platform::net::HttpRequestOptions options = requestOptions(effectiveBufferSize(readBufferSize));
    if (options.readBufferSize <= 0) {
        if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "HTTP Buffser size error\n%s", kInvalidParameter);
        throw ZubReadException(serverMessage(kMsgInvalidBufferSize, std::string(kInvalidParameter)));
    }
    const std::string body =
        recodeFormText("MfcISAPICommand=" + function + "&" + params + "\r\n", sendCodePage());
    auto response = connection.post(m_object, kZubRequesterHeaderText, body, options);
    const int status = response->status();
    if (status != 200) {
        // Status 999 throws like the others but leaves no log line of its own.
        if (m_logger && status != 999)
            m_logger->writeFormat(LOG_WARNING, "HTTP Responce : %d", status);
        throw ZubReadException(serverMessage(kMsgBadHttpStatus, status));
    }
    return response;
}

// Runs body and returns its result. Only HttpError is translated; a ZubReadException from a bad
// status or a parser passes unchanged and leaves m_offline alone, since the server did answer.
template <typename Body> auto ZubRequester::withConnection(Body body) {
    try {
        return body();
    } catch (const HttpError& e) {
        if (m_subServer)
            m_offline = true;
        throw NetworkFailure{e.code(), httpFailureText(e.code(), e.what())};
    }
}

void ZubRequester::request(const std::string& function, const std::string& params, ZubHandler& handler,
                           int readBufferSize) {
    if (m_offline)
        throwServerMessage(kMsgNotConnected);
    try {
        withConnection([&] {
            // Locals are destroyed in reverse order: the stream goes before the file it reads, and
            // the answer before its connection.
            auto connection = connect();
            auto response = postRequest(*connection, function, params, readBufferSize);
            HttpAnswerFile file(*response, handler.answerByteLimit());
            FileZubStream stream(&file, false, false);
            // Must precede parse, whose texts are converted from this code page.
            handler.setServerCodePage(m_codePage);
            handler.parse(stream);
        });
    } catch (const NetworkFailure& failure) {
        const std::string text = failure.text.substr(0, 255);
        if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "context:[%d] error code:[%d] %s", 1, failure.code,
                                  text.c_str());
        throw ZubReadException(text);
    }
    // The parse ended without throwing, but the handler may have noted a failure, as
    // ExecSQLHandler does for an error record. It is raised here, outside the network handling.
    const std::string& error = handler.getErrorText();
    if (error.empty())
        return;
    if (m_logger) {
        // "Save" anywhere in the parameters selects the save message and cuts the patient ID at
        // the next ampersand; otherwise the rest of the parameters is logged.
        const bool saving = params.find("Save") != std::string::npos;
        const std::string patientId = afterKey(params, "pid=", saving);
        m_logger->write(
            LOG_ERROR,
            serverMessage(saving ? kMsgAssociationSaveFailed : kMsgAssociationRemoveFailed, error) + "[" +
                patientId + "]");
    }
    throw ZubReadException(error);
}

// Lends the open answer to use and returns its result. The answer is gone afterwards, so use must
// read what it needs and return it by value. Network failures become ZubReadException with their
// full text, without a log line.
template <typename Use>
auto ZubRequester::withAnswer(const std::string& function, const std::string& params, Use use) {
    try {
        return withConnection([&] {
            auto connection = connect();
            auto response = postRequest(*connection, function, params, -1);
            return use(*response);
        });
    } catch (const NetworkFailure& failure) {
        throw ZubReadException(failure.text);
    }
}

void ZubRequester::requestIni(const std::string& function, const std::string& params, IniFile& ini) {
    if (m_offline)
        throwServerMessage(kMsgNotConnected);
    withAnswer(function, params, [&](HttpResponse& response) {
        std::istringstream text(fromServer(readText(response, false)));
        ini.parse(text);
    });
}

void ZubRequester::requestLines(const std::string& function, const std::string& params,
                                std::vector<std::string>& lines, bool skipEmpty) {
    if (m_offline)
        throwServerMessage(kMsgNotConnected);
    // Cleared only after the offline check: an offline call leaves the caller's old lines in
    // place.
    lines.clear();
    withAnswer(function, params, [&](HttpResponse& response) {
        const std::string text = readText(response, false);
        // Lines end at a line feed; a last line without one counts when it holds a byte.
        for (std::size_t at = 0; at < text.size();) {
            // Without a further line feed, feed is the text's size and at then passes the end.
            // "a\n\nb" gives "a", "" and "b", or "a" and "b" with skipEmpty; "a\n" gives just "a".
            const std::size_t feed = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, feed - at);
            if (!skipEmpty || !line.empty())
                lines.push_back(fromServer(line));
            at = feed + 1;
        }
    });
}

// Offline gives an empty text instead of an exception, but a network failure or bad status during
// the call still throws.
std::string ZubRequester::requestString(const std::string& function, const std::string& params) {
    if (m_offline)
        return {};
    return withAnswer(function, params, [&](HttpResponse& response) { return firstLine(response); });
}

void ZubRequester::requestStream(const std::string& function, const std::string& params,
                                 ZubHandler& handler) {
    if (m_offline)
        throwServerMessage(kMsgNotConnected);
    // The handler reads the body itself, within this call; parse is not used.
    withAnswer(function, params, [&](HttpResponse& response) { handler.onRawResponse(response); });
}

// Sends one piece of the value. Every piece but the first carries notranc=1 and the final one
// last=1, so a value that fits one piece carries only last=1.
void ZubRequester::putChunk(HttpConnection& connection, const std::string& prefix, bool first, bool last,
                            const std::string& chunk) {
    std::string body = prefix;
    if (!first)
        body += "&notranc=1";
    if (last)
        body += "&last=1";
    body += "&data=" + util::urlEncode(chunk);
    platform::net::HttpRequestOptions options = requestOptions(m_readBufferSize);
    // Posts the same body again while the answer's first line is "locked", waiting
    // m_lockedRetryWait in between. Any other first line ends the loop as success, and the tenth
    // "locked" throws.
    for (int attempt = 1;; ++attempt) {
        if (options.readBufferSize <= 0)
            throw ZubReadException(serverMessage(kMsgInvalidBufferSize, std::string(kInvalidParameter)));
        auto response = connection.post(m_object, kZubRequesterHeaderText, body, options);
        if (response->status() != 200)
            throw ZubReadException(serverMessage(kMsgBadHttpStatus, response->status()));
        if (firstLine(*response) != "locked")
            return;
        response->close();
        std::this_thread::sleep_for(m_lockedRetryWait);
        if (attempt == kLockedTries)
            throwServerMessage(kMsgHeldByOtherTerminal);
    }
}

void ZubRequester::putChunked(const std::string& function, const std::string& params,
                              const std::string& value) {
    if (m_offline)
        throwServerMessage(kMsgNotConnected);
    const std::string prefix = recodeFormText("MfcISAPICommand=" + function + "&" + params, sendCodePage());
    // The value is cut in the server's code page, at byte counts, as the server reassembles it.
    const std::string data = util::utf8ToAnsi(value, m_codePage);
    // The prefix counts towards the chunk size: 1000 with a prefix of 300 leaves 700 bytes of
    // data, before URL encoding. With a prefix of 900 the minimum of 256 applies; it also keeps
    // the loop's step above zero when the prefix is longer than the chunk.
    const std::size_t chunkSize = static_cast<std::size_t>(
        std::max(kMinimumChunkSize, m_sendChunkSize - static_cast<int>(prefix.size())));
    try {
        withConnection([&] {
            auto connection = connect();
            for (std::size_t start = 0; start < data.size(); start += chunkSize) {
                // With 1500 bytes and pieces of 700, the starts are 0, 700 and 1400, and only 1400
                // + 700 reaches the end.
                const bool last = start + chunkSize >= data.size();
                putChunk(*connection, prefix, start == 0, last, data.substr(start, chunkSize));
            }
        });
    } catch (const NetworkFailure& failure) {
        throw ZubReadException(failure.text);
    }
}

// Does not check m_offline, because a successful echo is what clears it.
bool ZubRequester::echo() {
    bool online = false;
    try {
        auto connection = connect();
        auto response = postRequest(*connection, "echo", "test", -1);
        online = firstLine(*response) == "test";
    } catch (const HttpError&) {
        online = false;
    }
    m_offline = !online;
    return online;
}

std::string ZubRequester::getServerVersion() {
    if (!m_serverVersion.empty())
        return m_serverVersion;
    // Set before the request, so a failure leaves this value. As it is not empty, later calls
    // return it without asking again.
    m_serverVersion = "0.0.0.0";
    try {
        auto connection = connect();
        auto response = postRequest(*connection, "version", "", -1);
        m_serverVersion = firstLine(*response);
    } catch (const HttpError&) {
    } catch (const ZubReadException&) {
    }
    return m_serverVersion;
}

IniFile* ZubRequester::getProfile() {
    if (m_commonSettings)
        return m_commonSettings.get();
    // Filled apart from the cache, so that a failed request leaves nothing half-read in it. The
    // pointer returned belongs to this requester.
    auto settings = std::make_unique<IniFileMap>();
    try {
        requestIni("getProfile", "NAME=" + util::urlEncode("KyCommon.ini"), *settings);
    } catch (const std::exception&) {
        return nullptr; // nothing is cached: the next call asks again
    }
    m_commonSettings = std::move(settings);
    return m_commonSettings.get();
}

bool ZubRequester::getOptionState(const std::string& key) {
    // An offline requester gives an empty text here and so answers false.
    return requestString("getOptionState", "KEY=" + util::urlEncode(key)) == "true";
}

bool ZubRequester::putOperationLog(const std::string& user, const std::string& exam,
                                   const std::string& action, const std::string& patientId,
                                   const std::string& patientName, const std::string& studyDate,
                                   const std::string& modality, const std::string& note) {
    if (m_offline)
        return false;
    const std::string params =
        "USER=" + util::urlEncode(user) + "&EXAM=" + util::urlEncode(exam) +
        "&ACTION=" + util::urlEncode(action) + "&NOTE=" + util::urlEncode(note) +
        "&PATIENTID=" + util::urlEncode(patientId) + "&NAME=" + util::urlEncode(patientName) +
        "&STUDYDATE=" + util::urlEncode(studyDate) + "&MODALITY=" + util::urlEncode(modality);
    try {
        auto connection = connect();
        // Calls postRequest directly, so the HttpError arrives untranslated and the catch below
        // repeats withConnection's offline rule for sub-servers. The caller gets false instead of
        // an exception.
        auto response = postRequest(*connection, "KyputLog", params, -1);
        return firstLine(*response) == "y";
    } catch (const HttpError&) {
        if (m_subServer)
            m_offline = true;
        return false;
    }
}

bool ZubRequester::checkDBExist(const std::string& table, const std::string& column) {
    // An empty column asks about the table alone.
    const std::string params = column.empty() ? "file=checkTableExist.sql&table=" + util::urlEncode(table)
                                              : "file=checkColumnExist.sql&table=" + util::urlEncode(table) +
                                                    "&column=" + util::urlEncode(column);
    try {
        CheckDBExistHandler handler;
        request("sqlminus", params, handler);
        return handler.value() >= 1;
    } catch (const std::exception&) {
        // Being offline, a network failure and an error record all end here, so false means either
        // absent or not known.
        return false;
    }
}

std::string escapeSQLQuotes(const std::string& text) {
    return platform::db::doubledQuotes(text);
}

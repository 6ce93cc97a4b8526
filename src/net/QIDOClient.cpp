/*
 * Reads the client's settings, performs single QIDO-RS requests and holds the guards that bound a
 * search. requestParts sets up a fresh requester from the settings, runs the exchange, notes the
 * paging facts and then splits the body into parts for the caller. The two check functions stop a
 * search by throwing, while refuseFurtherPages only logs, because runPages returns false itself.
 */
#include "net/QIDOClient.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/system/StopWatch.h"
#include "net/internal/DicomWebExchange.h"
#include "server/ZubRequesterDicomWeb.h"

#include <stdexcept>
#include <string>

namespace dw = dicomweb_detail;

QIDOClient::QIDOClient(DicomWeb* owner, std::string baseUrl)
    : m_owner(owner), m_baseUrl(std::move(baseUrl)) {}

// The fallbacks repeat the initial values in the class, so a client without loaded settings
// behaves the same; keep the two in step. Only the label differs, being empty until this has run.
void QIDOClient::loadSettings(const IniFile& ini, const std::string& section) {
    m_label = ini.getString(section, "QIDOLABEL", "DICOMWeb");
    m_useIncludeFieldAll = ini.getBool(section, "USE_INCLUDEFIELD_ALL", true);
    m_useIncludeFieldAllImage = ini.getBool(section, "USE_INCLUDEFIELD_ALL_IMAGE", false);
    m_acceptType = ini.getInt(section, "QIDO_ACCEPT_TYPE", 0, 0, 0);
    m_fuzzyMatching = ini.getBool(section, "FUZZY_MATCHING", false);
    m_connectTimeout = ini.getInt(section, "QIDO_CONNECT_TIMEOUT", 30, 0, 0);
    m_recvTimeout = ini.getInt(section, "QIDO_RECV_TIMEOUT", 180, 0, 0);
    m_sendTimeout = ini.getInt(section, "QIDO_SEND_TIMEOUT", 180, 0, 0);
}

// New parts go behind whatever the vector already holds; it is not cleared here.
bool QIDOClient::requestParts(const std::string& url, LogWriter* log, bool useContentLength,
                              int readBufferSize, const std::string& dumpLabel, bool json,
                              std::vector<QIDOAnswerPart>& parts, Paging& paging) const {
    ZubRequesterDicomWeb requester(url, dw::kStepTimeout, m_connectTimeout, m_sendTimeout, m_recvTimeout);
    requester.setAcceptType(m_acceptType);
    requester.setAnswerLimit(kMaxAnswerBytes);
    requester.setUseContentLength(useContentLength);
    requester.setReadBufferSize(readBufferSize);
    requester.setCaFile(m_caFile);
    LogWriter* const qidoLog = dw::qidoLogOf(log);
    if (!dw::exchange(requester, url, log, qidoLog, {LOG_DEBUG, true}))
        return false;
    // An answer without content is a success with nothing added. The paging values are left alone,
    // so the fresh ones that runPages passes still say there is no warning, and paging ends.
    if (!requester.hasContent()) {
        dw::writeLine(log, LOG_DEBUG, "204 No Content");
        dw::writeLine(qidoLog, LOG_DEBUG, "204 No Content");
        return true;
    }
    paging.warning = requester.hasWarning();
    paging.moreResults = requester.hasMoreResults();
    paging.additionalResults = requester.getAdditionalResultCount();
    const auto both = [&](int level, const std::string& text) {
        dw::writeLine(log, level, text);
        dw::writeLine(qidoLog, level, text);
    };
    if (!requester.getWarning().empty())
        both(LOG_DEBUG, "Warning: " + requester.getWarning());
    // A multipart answer was asked for: a body without a boundary cannot be split into parts.
    const CInetHttpThread* worker = requester.getWorker();
    // Accept type 0 skips this test, and so does an empty body. When it does apply, readResponse
    // is not called at all.
    const bool unsplittable =
        m_acceptType != 0 && worker && worker->getBoundary().empty() && worker->getBodySize() > 0;
    if (unsplittable || !requester.readResponse()) {
        both(LOG_ERROR, "Cannot disassemble");
        return false;
    }
    const int count = requester.getPartCount();
    if (count >= 2)
        both(LOG_DEBUG, "multipart data size: " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const DicomWebPart* part = requester.getPart(i);
        // A part that cannot be had is logged and skipped while the call still succeeds, so later
        // parts move up: if part 1 of 3 is missing, part 2 lands at the second place of those
        // added.
        if (!part) {
            both(LOG_ERROR, "Cannot acquire data[" + std::to_string(i) + "]");
            continue;
        }
        const char* bytes = reinterpret_cast<const char*>(part->data.get());
        const auto length = static_cast<std::size_t>(part->length);
        if (qidoLog) {
            const std::string name =
                dumpLabel + "[" + std::to_string(i) + "]_" + dw::timeStamp() + (json ? ".json" : ".xml");
            dw::writeCopy(*qidoLog, name, bytes, length);
        }
        const util::StopWatch watch;
        // The length is given explicitly so that NUL bytes survive. A part without data still adds
        // an empty text and so keeps its place.
        parts.emplace_back(bytes ? std::string(bytes, length) : std::string());
        if (qidoLog)
            qidoLog->writeFormat(LOG_DEBUG, "assign elapsed=%9.4f[msec]", watch.getElapsedMsec());
    }
    return true;
}

// Exactly the maximum is still allowed; one more part throws.
void QIDOClient::checkXmlPartCount(std::size_t parts) {
    if (parts > kMaxAnswerRecords)
        throw std::runtime_error("The answer holds more than " + std::to_string(kMaxAnswerRecords) +
                                 " records; it was not read further.");
}

// Meant to be called before a record is made: with room for 5, a count of 4 lets the fifth be made
// and a count of 5 throws. The sign is tested first because a negative count would turn into a
// huge unsigned number and look like a full search.
void QIDOClient::checkSearchRoom(int made, std::size_t room) {
    if (made >= 0 && static_cast<std::size_t>(made) >= room)
        throw std::runtime_error("The search holds more than " + std::to_string(kMaxSearchRecords) +
                                 " records; it was not read further.");
}

void QIDOClient::refuseFurtherPages(LogWriter* log) {
    dw::writeLine(log, LOG_ERROR,
                  "The search takes more than " + std::to_string(kMaxSearchPages) +
                      " pages; it was not read further.");
}

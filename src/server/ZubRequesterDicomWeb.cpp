#include "server/ZubRequesterDicomWeb.h"

#include <algorithm>
#include <cstring>

#include "core/streams/MemZubStream.h"
#include "dicom/Uids.h"

namespace {

struct AcceptRow {
    const char* media;
    const char* type;
    const char* transferSyntax;
};

// The Accept header of each type. Row 1 has a blank after "multipart/related;", the others not.
constexpr AcceptRow kAcceptTable[] = {
    {"application/dicom+json", nullptr, nullptr},
    {"multipart/related; ", "application/dicom+xml", nullptr},
    {"image/jpeg", nullptr, nullptr},
    {"multipart/related;", "application/dicom", nullptr},
    {"multipart/related;", "application/octet-stream", nullptr},
    {"multipart/related;", "image/jpeg", uids::kJPEGBaseline8Bit},
    {"multipart/related;", "image/jpeg", uids::kJPEGExtended12Bit},
    {"multipart/related;", "image/jpeg", uids::kJPEGLosslessSV1},
    {"multipart/related;", "image/jp2", uids::kJPEG2000Lossless},
    {"multipart/related;", "image/x-dicom-rle", uids::kRLELossless},
    {"multipart/related;", "image/x-jls", uids::kJPEGLSLossless},
};
constexpr int kLastAcceptType = 10;

std::string acceptText(const AcceptRow& row) {
    std::string text = "accept: ";
    text += row.media;
    if (row.type) {
        text += "type=\"";
        text += row.type;
        text += "\"";
    }
    if (row.transferSyntax) {
        text += "; transfer-syntax=";
        text += row.transferSyntax;
    }
    return text;
}

/// The first delimiter at or after from, searched; end when there is none.
const char* nextSearched(const char* from, const char* end, const std::string& delimiter) {
    const void* hit = memmem(from, static_cast<std::size_t>(end - from), delimiter.data(), delimiter.size());
    return hit ? static_cast<const char*>(hit) : end;
}

/// Delimiter offsets found while the body arrived, taken in order by the split.
struct KnownDelimiters {
    const char* body;
    const std::size_t* next;
    const std::size_t* last;
};

/// The first known delimiter at or after from, its bytes checked; end when there is none. A
/// place whose bytes are not the delimiter means the offsets do not belong to this body: the
/// body is searched instead, so the parts never depend on them being right.
const char* nextKnown(KnownDelimiters& known, const char* from, const char* end,
                      const std::string& delimiter) {
    const auto offset = static_cast<std::size_t>(from - known.body);
    known.next = std::lower_bound(known.next, known.last, offset);
    if (known.next == known.last)
        return end;
    const char* at = known.body + *known.next;
    if (static_cast<std::size_t>(end - at) < delimiter.size() ||
        std::memcmp(at, delimiter.data(), delimiter.size()) != 0)
        return nextSearched(from, end, delimiter);
    return at;
}

} // namespace

DicomWebPart::DicomWebPart(const std::uint8_t* bytes, std::size_t count)
    : length(static_cast<std::int32_t>(count)) {
    if (count == 0)
        return;
    std::shared_ptr<std::uint8_t[]> copy = std::make_shared_for_overwrite<std::uint8_t[]>(count);
    std::memcpy(copy.get(), bytes, count);
    data = std::move(copy);
}

DicomWebPart::DicomWebPart(const std::shared_ptr<const void>& storage, const std::uint8_t* bytes,
                           std::size_t count)
    : length(static_cast<std::int32_t>(count)) {
    if (count > 0)
        data = std::shared_ptr<const std::uint8_t[]>(storage, bytes);
}

ZubRequesterDicomWeb::ZubRequesterDicomWeb(const std::string& url, int waitTimeout, int connectTimeout,
                                           int sendTimeout, int receiveTimeout)
    : ZubRequesterAsync(url, waitTimeout, connectTimeout, sendTimeout, receiveTimeout) {
    // A client fetches one image after another from one server: one connection serves them.
    setShareConnections(true);
}

ZubRequesterDicomWeb::~ZubRequesterDicomWeb() {
    // The worker calls back into this object (its headers): it must end before this part goes.
    wait();
    clearParts();
}

void ZubRequesterDicomWeb::setAcceptType(int type) {
    m_acceptType = type;
    if (type >= 0 && type <= kLastAcceptType)
        m_acceptHeader = acceptText(kAcceptTable[type]);
}

void ZubRequesterDicomWeb::setTransferSyntax(const std::string& uid) {
    m_acceptHeader += "; transfer-syntax=" + uid;
}

std::function<void(CInetHttpThread&)> ZubRequesterDicomWeb::getProc() {
    const bool useContentLength = m_useContentLength;
    const int readBufferSize = m_readBufferSize;
    const std::uint64_t answerLimit = m_answerLimit;
    const std::string answerFolder = m_answerFolder;
    return [this, useContentLength, readBufferSize, answerLimit, answerFolder](CInetHttpThread& worker) {
        worker.setUseContentLength(useContentLength);
        worker.setReadBufferSize(readBufferSize);
        worker.setBodyLimit(answerLimit);
        worker.setBodyFolder(answerFolder);
        worker.run(*this, CInetHttpThread::Method::Get, getFunction(), getParams());
    };
}

void ZubRequesterDicomWeb::request(const std::string& path, const std::string& url) {
    refuseSecondRequest();
    parseUrl(url);
    start(path, url, getProc());
}

void ZubRequesterDicomWeb::requestAndWait(const std::string& path, const std::string& url) {
    refuseSecondRequest();
    parseUrl(url);
    runHere(path, url, getProc());
}

const DicomWebPart* ZubRequesterDicomWeb::getPart(int index) const {
    if (index < 0 || index >= getPartCount())
        return nullptr;
    return m_parts[static_cast<std::size_t>(index)].get();
}

bool ZubRequesterDicomWeb::readResponse() {
    if (m_acceptType > kLastAcceptType)
        return false;
    const CInetHttpThread* worker = getWorker();
    const CInetHttpThread::BodyView view = worker ? worker->viewBody() : CInetHttpThread::BodyView{};
    const std::shared_ptr<const void>& storage = view.storage;
    const std::uint8_t* body = view.data;
    const std::size_t length = view.size;
    if (m_acceptType == 0 || m_acceptType == 2) {
        clearParts();
        m_parts.push_back(std::make_unique<DicomWebPart>(storage, body, length));
        return true;
    }
    const std::string boundary = worker ? worker->getBoundary() : std::string();
    const bool found = worker && worker->getDelimiters().covers(boundary, length);
    return splitShared(storage, body, length, boundary, found ? &worker->getDelimiters().offsets() : nullptr);
}

bool ZubRequesterDicomWeb::splitMultipart(const std::uint8_t* body, std::size_t length,
                                          const std::string& boundary) {
    // The caller's bytes are copied once; the parts share the copy.
    std::shared_ptr<std::uint8_t[]> copy;
    if (length > 0) {
        copy = std::make_shared_for_overwrite<std::uint8_t[]>(length);
        std::memcpy(copy.get(), body, length);
    }
    return splitShared(copy, copy.get(), length, boundary);
}

bool ZubRequesterDicomWeb::splitShared(const std::shared_ptr<const void>& storage, const std::uint8_t* body,
                                       std::size_t length, const std::string& boundary,
                                       const std::vector<std::size_t>* delimiters) {
    clearParts();
    m_responseText.clear();
    MemZubStream stream;
    if (length > 0)
        stream.attach(body, length);
    const std::string closeDelimiter = "--" + boundary + "--";
    const std::string delimiter = "\r\n--" + boundary;
    const char* const begin = reinterpret_cast<const char*>(body);
    const char* const end = begin + length;
    KnownDelimiters known{begin, delimiters ? delimiters->data() : nullptr,
                          delimiters ? delimiters->data() + delimiters->size() : nullptr};
    for (;;) {
        // Header zone: the delimiter line, a preamble and the part's header lines.
        bool closed = false;
        while (stream.getPosition() < length) {
            const std::string line = stream.readLine();
            if (line.empty())
                break;
            m_responseText += line + "\n";
            if (line == closeDelimiter)
                closed = true;
        }
        if (closed || stream.getPosition() >= length)
            return true;
        // Part data, up to the CR LF before the next delimiter.
        const char* from = begin + stream.getPosition();
        const char* found =
            delimiters ? nextKnown(known, from, end, delimiter) : nextSearched(from, end, delimiter);
        if (found == end) {
            clearParts();
            return false;
        }
        m_parts.push_back(std::make_unique<DicomWebPart>(storage, reinterpret_cast<const std::uint8_t*>(from),
                                                         static_cast<std::size_t>(found - from)));
        stream.setPosition(static_cast<std::uint64_t>(found - begin));
        stream.readLine(); // the CR LF before the delimiter
    }
}

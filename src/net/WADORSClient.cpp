/*
 * Fetches DICOM instances and single frames from a DICOMweb server by WADO-RS and turns them into
 * files or loaded images. The UIDs of an image record are checked and built into a URL, request
 * runs the exchange, and the caller decodes or stores the first part of the answer. That part
 * belongs to the requester, so the requester must outlive its use. retrieveImageAsDicom chooses
 * between the whole instance and the frame route, and throws where the methods beneath it return
 * false or null. The settings loaded beforehand supply the transfer syntaxes, time-outs and answer
 * limit.
 */
#include "net/WADORSClient.h"
#include "imagerec/ImageRecordDicom.h"

#include <algorithm>
#include <charconv>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Uids.h"
#include "net/DicomWeb.h"
#include "net/internal/DicomWebExchange.h"
#include "platform/os/Files.h"
#include "platform/os/SafeFile.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequesterDicomWeb.h"

namespace dw = dicomweb_detail;

namespace {

constexpr int kAcceptDicom = 3;
constexpr int kAcceptOctetStream = 4;

// Ties a transfer syntax to the type requested from the server and to the compression number that
// loadFrame later sets on the DICOM file, so that request and decoding agree.
struct FrameSyntax {
    const char* uid;
    int acceptType;
    int compression;
};

// The Accept type and compression kind of a frame's transfer syntax; JPEG 2000 part 2 and
// JPEG-LS near-lossless are asked as their first syntax, and any other syntax as RLE.
constexpr FrameSyntax kFrameSyntaxes[] = {
    {uids::kImplicitVRLittleEndian, 4, 0},
    {uids::kExplicitVRLittleEndian, 4, 0},
    {uids::kExplicitVRBigEndian, 4, 0},
    {uids::kJPEGBaseline8Bit, 5, 1},
    {uids::kJPEGExtended12Bit, 6, 2},
    {uids::kJPEGLosslessSV1, 7, 3},
    {uids::kJPEG2000Lossless, 8, 6},
    {uids::kJPEG2000, 8, 6},
    {uids::kRLELossless, 9, 8},
    {uids::kJPEGLSLossless, 10, 5},
    {uids::kJPEGLSNearLossless, 10, 5},
};
// Also the result for an empty syntax, as when neither the image nor the settings name one.
constexpr FrameSyntax kOtherSyntax = {"", 9, 8};

// JPEG-LS is the one kind of the frame table without a syntax of its own in
// SFDicomFile::setTransferSyntax: the frame carries the syntax it was asked in.
constexpr int kCompressionJpegLs = 5;
constexpr const char* kJpegLsAsked = uids::kJPEGLSLossless;

constexpr const char* kInstanceNoBoundary = "not found boundary";
constexpr const char* kInstanceNoData = "Cannot acquire data";

// UIDs become path segments of the URL, so each one is checked before it is joined in.
bool checkedUid(const std::string& uid, LogWriter* log) {
    if (dw::isPathSafeUid(uid))
        return true;
    dw::writeLine(log, LOG_ERROR, "invalid UID [" + uid + "]");
    return false;
}

} // namespace

// The owner may be null; retrieveImageAsDicom tests it before use.
WADORSClient::WADORSClient(DicomWeb* owner, std::string baseUrl)
    : m_owner(owner), m_baseUrl(std::move(baseUrl)) {}

// For a section whose name contains "SERVER", the two transfer syntaxes come from the common
// settings, and without those they keep their present values. All other values are read from the
// local settings in both cases.
void WADORSClient::loadSettings(const IniFile* common, const IniFile& local, const std::string& section) {
    if (section.find("SERVER") != std::string::npos) {
        if (common) {
            m_transferSyntax = common->getString("OPTION", "WADO_TRANSFER_SYNTAX", "");
            m_transferSyntaxSingle = common->getString("OPTION", "WADO_TRANSFER_SYNTAX_SINGLE", "");
        }
    } else {
        m_transferSyntax = local.getString(section, "WADO_TRANSFER_SYNTAX", "");
        m_transferSyntaxSingle = local.getString(section, "WADO_TRANSFER_SYNTAX_SINGLE", "");
    }
    m_metadataTransfer = local.getBool(section, "METADATA_TRANSFER", false);
    m_saveDicom = local.getBool(section, "SAVE_DICOM", false);
    m_saveFrame = local.getBool(section, "SAVE_FRAME", false);
    m_saveTag = local.getBool(section, "SAVE_TAG", false);
    m_saveThumbnail = local.getBool(section, "SAVE_THUMBNAIL", false);
    // Any positive number selects the rendered route in retrieveImage; zero and negative numbers
    // select the frame route.
    m_retrieveFrameType = local.getInt(section, "RETRIEVE_FRAME_TYPE", 0, 0, 0) > 0 ? 1 : 0;
    m_connectTimeout = local.getInt(section, "WADO_CONNECT_TIMEOUT", 30, 0, 0);
    m_recvTimeout = local.getInt(section, "WADO_RECV_TIMEOUT", 180, 0, 0);
    m_sendTimeout = local.getInt(section, "WADO_SEND_TIMEOUT", 180, 0, 0);
    const int maxMb = local.getInt(section, "WADO_MAX_ANSWER_MB", kDefaultMaxAnswerMb, 0, 0);
    // Clamping comes before the shift to bytes, and the value is widened to 64 bits first so that
    // large limits do not overflow. A setting of 0 becomes 1 MB, that is 1048576 bytes.
    m_maxAnswerBytes = std::uint64_t{static_cast<unsigned>(std::clamp(maxMb, 1, kCeilingMaxAnswerMb))} << 20;
}

// Writes the URL only when both UIDs pass; on false it is unchanged. An image without an owning
// study goes into the check with an empty study UID.
bool WADORSClient::makeSeriesBase(const ImageInfo& image, std::string& url, LogWriter* log) const {
    const StudyInfo* study = image.getOwner();
    const std::string studyUid = study ? study->getValue(StudyColumn::StudyIuid).str() : std::string();
    const std::string& seriesUid = image.getAttribute(ImageAttribute::SeriesInstanceUid);
    if (!checkedUid(studyUid, log) || !checkedUid(seriesUid, log))
        return false;
    // The base address may be set with or without a final slash; for study 1.2 and series 1.3 both
    // forms end in "/studies/1.2/series/1.3/".
    url = dw::withOneTrailingSlash(m_baseUrl) + "studies/" + studyUid + "/series/" + seriesUid + "/";
    return true;
}

bool WADORSClient::makeInstanceUrl(const ImageInfo& image, std::string& url, LogWriter* log) const {
    std::string base;
    const std::string sopUid = image.getSopInstanceUID();
    if (!makeSeriesBase(image, base, log) || !checkedUid(sopUid, log))
        return false;
    url = base + "instances/" + sopUid;
    return true;
}

// The record counts frames from 0 and the URL from 1, so "4" gives 5. Empty, non-numeric or
// out-of-range text leaves the value at 0 and gives frame 1, as do negative numbers. The upper
// bound keeps the addition from overflowing a 32-bit long.
long WADORSClient::frameNumberOf(const ImageInfo& image) {
    const std::string& text = image.getAttribute(ImageAttribute::FrameNumber);
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= 0 && value < 0x7FFFFFFF ? value + 1 : 1;
}

bool WADORSClient::makeFrameUrl(const ImageInfo& image, std::string& url, LogWriter* log) const {
    if (!makeInstanceUrl(image, url, log))
        return false;
    url += "/frames/" + std::to_string(frameNumberOf(image));
    return true;
}

// The compression is set on every path, so callers need no default. For example, JPEG 2000 gives
// type 8 with compression 6, and an unlisted syntax gives 9 with 8.
int WADORSClient::frameAcceptType(const std::string& transferSyntax, int& compression) {
    for (const FrameSyntax& row : kFrameSyntaxes)
        if (transferSyntax == row.uid) {
            compression = row.compression;
            return row.acceptType;
        }
    compression = kOtherSyntax.compression;
    return kOtherSyntax.acceptType;
}

// An image qualifies by its "0" marker even when its study came from another kind of source.
// Without a base URL nothing can be fetched.
bool WADORSClient::canRetrieve(const ImageInfo* image) const {
    if (!image || m_baseUrl.empty())
        return false;
    const StudyInfo* study = image->getOwner();
    return image->getAttribute(ImageAttribute::HasImageMarker) == "0" ||
           (study && study->getSourceKind() == kSourceDicomWeb);
}

// The one path to the server for instances and frames. A requester is returned only after the
// exchange worked, the answer was read and part 0 exists, so callers use getPart(0) without
// testing it. Each failure is logged here and gives null.
std::unique_ptr<ZubRequesterDicomWeb> WADORSClient::request(const std::string& url, int acceptType,
                                                            const std::string& transferSyntax, LogWriter* log,
                                                            bool useContentLength, int readBufferSize,
                                                            const PartMessages& messages,
                                                            const std::string& answerFolder) const {
    auto requester = std::make_unique<ZubRequesterDicomWeb>(url, dw::kStepTimeout, m_connectTimeout,
                                                            m_sendTimeout, m_recvTimeout);
    requester->setAcceptType(acceptType);
    requester->setAnswerLimit(m_maxAnswerBytes);
    requester->setAnswerFolder(answerFolder);
    // Frame requests pass no syntax, as their Accept type already names the format.
    if (!transferSyntax.empty())
        requester->setTransferSyntax(transferSyntax);
    requester->setUseContentLength(useContentLength);
    requester->setReadBufferSize(readBufferSize);
    requester->setCaFile(m_caFile);
    if (!dw::exchange(*requester, url, log, dw::wadoLogOf(log), {LOG_ERROR, false}))
        return nullptr;
    // The exchange can succeed while its answer cannot be split into parts; the caller supplies
    // the text for that case.
    if (!requester->readResponse()) {
        dw::writeLine(log, LOG_ERROR, messages.noBoundary);
        return nullptr;
    }
    if (!requester->getPart(0)) {
        dw::writeLine(log, LOG_ERROR, messages.noData);
        return nullptr;
    }
    return requester;
}

// Copies go through the WADO log, so without one nothing is kept, even when the save settings are
// on.
void WADORSClient::keepCopy(LogWriter* log, const ZubRequesterDicomWeb& requester, const DicomWebPart& part,
                            const std::string& name) const {
    LogWriter* wadoLog = dw::wadoLogOf(log);
    if (!wadoLog)
        return;
    dw::writeLine(wadoLog, LOG_DEBUG, requester.getResponseText());
    dw::writeCopy(*wadoLog, name, part.data.get(), static_cast<std::size_t>(part.length));
}

std::unique_ptr<ZubRequesterDicomWeb> WADORSClient::requestInstance(const ImageInfo& image, LogWriter* log,
                                                                    bool useContentLength, int readBufferSize,
                                                                    const std::string& answerFolder) const {
    std::string url;
    if (!makeInstanceUrl(image, url, log))
        return nullptr;
    const std::string& own = image.getAttribute(ImageAttribute::TransferSyntaxUid);
    // The image's own syntax goes first; the setting for single instances only fills in when the
    // record has none.
    return request(url, kAcceptDicom, own.empty() ? m_transferSyntaxSingle : own, log, useContentLength,
                   readBufferSize, {kInstanceNoBoundary, kInstanceNoData}, answerFolder);
}

// The dictionary is not needed here because the target was already constructed with it.
bool WADORSClient::fetchInstance(SFDicomFile& target, const ImageInfo& image, CTagDic&, LogWriter* log,
                                 bool useContentLength, int readBufferSize) const {
    const auto requester = requestInstance(image, log, useContentLength, readBufferSize);
    if (!requester)
        return false;
    const DicomWebPart& part = *requester->getPart(0);
    const std::string sopUid = image.getSopInstanceUID();
    if (m_saveDicom)
        keepCopy(log, *requester, part, "wadors_dicom_" + sopUid + "_" + dw::timeStamp() + ".dcm");
    // The stream reads from the requester's part, so the requester has to stay in scope until
    // target.read returns.
    MemZubStream stream;
    if (part.data)
        stream.attach(part.data.get(), static_cast<std::uint64_t>(part.length));
    // A part can exist without data; it then counts as a failed read, and target.read is not
    // called.
    if (!part.data ||
        !target.read(stream, static_cast<std::uint64_t>(part.length), false, nullptr, log, nullptr)) {
        dw::writeLine(log, LOG_ERROR, "dicomFile open error");
        return false;
    }
    return true;
}

std::unique_ptr<SFDicomFile> WADORSClient::retrieveDicomFile(const ImageInfo& image, CTagDic& dictionary,
                                                             LogWriter* log, bool useContentLength,
                                                             int readBufferSize) const {
    auto file = std::make_unique<SFDicomFile>(&dictionary);
    // On failure the file, perhaps partly filled, is destroyed here, so the caller gets a complete
    // read or null.
    if (!fetchInstance(*file, image, dictionary, log, useContentLength, readBufferSize))
        return nullptr;
    return file;
}

void WADORSClient::saveDicomFile(const ImageInfo& image, LogWriter* log, const std::string& path,
                                 bool useContentLength, int readBufferSize) const {
    // The answer goes to disk beside the file as it arrives, not into memory; the instance is
    // then written from a map of it, privately and whole or not at all.
    const std::string folder = FileUtil::getFolder(path);
    const auto requester =
        requestInstance(image, log, useContentLength, readBufferSize, folder.empty() ? "." : folder);
    if (!requester)
        return;
    const DicomWebPart& part = *requester->getPart(0);
    try {
        platform::SafeFileWriter file(path, platform::kPrivateFileMode);
        if (part.data)
            file.write(part.data.get(), static_cast<std::size_t>(part.length));
        file.commit();
    } catch (const platform::FileError&) {
        dw::writeLine(log, LOG_ERROR, "cannot write " + path);
    }
}

// Both routes load the pixels into the given image.
bool WADORSClient::retrieveImage(ImageInfo& image, LogWriter* log, bool useContentLength,
                                 int readBufferSize) const {
    return m_retrieveFrameType == 1 ? retrieveRendered(image, log, useContentLength, readBufferSize)
                                    : retrieveFrame(image, log, useContentLength, readBufferSize);
}

// A frame answer holds pixel data without a header, so the image must already have its DICOM file;
// without one the result is false and nothing is logged.
bool WADORSClient::loadFrame(ImageInfo& image, LogWriter* log, const DicomWebPart& part,
                             int compression) const {
    SFDicomFile* dicom = image.getDicom();
    if (!dicom)
        return false;
    // The syntax has to be set before loadImage, which decodes the bytes by it. The file then
    // describes the format that was asked for, which can differ from the one the image had.
    dicom->setTransferSyntax(1, compression);
    // A near-lossless image is also asked with type 10 and compression 5, so it gets the lossless
    // UID here too.
    if (compression == kCompressionJpegLs)
        dicom->setTransferSyntaxUID(kJpegLsAsked);
    MemZubStream stream;
    if (part.data)
        stream.attach(part.data.get(), static_cast<std::uint64_t>(part.length));
    if (imagerec::loadImage(image, log, &stream, static_cast<std::uint64_t>(part.length)))
        return true;
    dw::writeLine(log, LOG_ERROR, "createByDicomIF error [" + image.getLastError() + "]");
    return false;
}

// The compression must be the one that belongs to the Accept type: the bytes are decoded by it,
// not by what the answer says.
bool WADORSClient::fetchFrame(ImageInfo& image, LogWriter* log, const std::string& url, int acceptType,
                              const std::string& copyKind, int compression, bool useContentLength,
                              int readBufferSize) const {
    const auto requester = request(url, acceptType, {}, log, useContentLength, readBufferSize,
                                   {"not found boundary.", "Cannot acquire data."});
    if (!requester)
        return false;
    const DicomWebPart& part = *requester->getPart(0);
    if (m_saveFrame)
        keepCopy(log, *requester, part,
                 "wadors_" + copyKind + "_" + image.getSopInstanceUID() + "_" +
                     std::to_string(frameNumberOf(image)) + "_" + dw::timeStamp() + ".frame");
    return loadFrame(image, log, part, compression);
}

// The syntax comes from the image record, or from the settings when the record has none.
bool WADORSClient::retrieveFrame(ImageInfo& image, LogWriter* log, bool useContentLength,
                                 int readBufferSize) const {
    std::string url;
    if (!makeFrameUrl(image, url, log))
        return false;
    std::string syntax = image.getAttribute(ImageAttribute::TransferSyntaxUid);
    if (syntax.empty())
        syntax = m_transferSyntax;
    // With METADATA_TRANSFER on, the syntax in the DICOM file overrides both. It has to be read
    // before fetchFrame, since loadFrame replaces it in that same file.
    if (m_metadataTransfer && image.getDicom())
        syntax = image.getDicom()->getTransferSyntaxUID();
    int compression = 0;
    const int acceptType = frameAcceptType(syntax, compression);
    return fetchFrame(image, log, url, acceptType, "frame", compression, useContentLength, readBufferSize);
}

bool WADORSClient::retrieveBulkData(ImageInfo& image, LogWriter* log, bool useContentLength,
                                    int readBufferSize) const {
    std::string url;
    if (!makeFrameUrl(image, url, log))
        return false;
    // Bulk data is requested as a plain byte stream, hence compression 0. For stored frame number
    // "4" the URL ends in "/frames/5/BulkData".
    return fetchFrame(image, log, url + "/BulkData", kAcceptOctetStream, "bulkdata", 0, useContentLength,
                      readBufferSize);
}

// Returns true or throws ZubReadException; it never returns false, so callers must be ready to
// catch.
bool WADORSClient::retrieveImageAsDicom(ImageInfo& image, CTagDic& dictionary, LogWriter* log,
                                        bool useContentLength, int readBufferSize) const {
    // Refused before anything is requested from the server.
    if (m_owner && m_owner->isSeriesThumbnail())
        throw ZubReadException("not supported.");
    // A multi-frame image loads just its current frame instead of the whole instance. On the plain
    // frame route it must already hold its DICOM file, because loadFrame needs one.
    if (image.getFrameCount() > 1) {
        if (!retrieveImage(image, log, useContentLength, readBufferSize))
            throw ZubReadException("failed to retrieve.");
        return true;
    }
    std::unique_ptr<SFDicomFile> file =
        retrieveDicomFile(image, dictionary, log, useContentLength, readBufferSize);
    if (!file)
        throw ZubReadException("failed to retrieve.");
    // release gives up ownership, so the local pointer is null afterwards and the file must be
    // reached through the image.
    imagerec::setDicom(image, file.release());
    // Loading is skipped if the image already has its pixels after setDicom. Otherwise loadImage
    // runs without a stream, unlike in loadFrame, where the frame bytes are passed in.
    if (image.hasImage() || imagerec::loadImage(image, log, nullptr, 0))
        return true;
    // The same text goes to the log and into the exception, so both tell the same reason.
    const std::string text = "createByDicomIF error [" + image.getLastError() + "]";
    dw::writeLine(log, LOG_ERROR, text);
    throw ZubReadException(text);
}

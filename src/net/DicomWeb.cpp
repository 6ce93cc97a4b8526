/*
 * Turns one settings section into a set of optional clients and routes requests to them. Loading
 * creates a QIDO-RS, WADO-URI or WADO-RS client only where a URL is configured, and from then on a
 * null client pointer means that the way is not available. The can... methods combine the
 * effective thumbnail type, the study's source and the clients present; the retrieve... methods
 * forward to the matching client with the buffer settings read at load. The methods at the end
 * adapt the same logic to the image source interface, so loading has to come before any other use.
 */
#include "net/DicomWeb.h"

#include <algorithm>

#include "core/settings/IniFile.h"
#include "dicom/SFDicomFile.h"
#include "net/QIDOClient.h"
#include "net/QIDOQueryCondition.h"
#include "net/WADORSClient.h"
#include "net/WADOURIClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySourceNames.h"

namespace {

constexpr int kDefaultRetrieveBufferSize = 131070;

// The conversion to the base class needs the complete DicomWeb type, so it is done here, and code
// that knows the class only by its forward declaration goes through this function.
DicomWebImageSource* imageSourceOf(DicomWeb* server) {
    return server;
}

} // namespace

// The three hooks are shared by the whole process, not held per server. Every construction
// registers the same functions again, and none of them captures this object, so they do not depend
// on how long one server lives.
DicomWeb::DicomWeb(bool forClient, int serverNumber) : m_forClient(forClient), m_serverNumber(serverNumber) {
    // A study knows its server only by the forward-declared type; this gives it the image side.
    DicomWebImageSource::setResolver(&imageSourceOf);
    StudySourceNames::instance().dicomWebLabel = [](const DicomWeb& server) { return server.getQidoLabel(); };
    StudyInfo::installDicomWebSeriesOnlyRule(
        [](const DicomWeb& server) { return server.lacksClientThumbnails(); });
}

// Defined here because destroying the unique_ptr members needs the complete client types, which
// the header only declares.
DicomWeb::~DicomWeb() = default;

bool DicomWeb::load(const IniFile* common, const IniFile& local) {
    const std::string section =
        m_serverNumber == 0 ? std::string("SERVER") : "DICOMWEB:" + std::to_string(m_serverNumber);
    return loadSettings(common, local, section);
}

// Both members have to be set before loadSettings runs, because it picks the section and the key
// names of the WADO endpoints by them.
bool DicomWeb::loadSubServer(const IniFile* common, const IniFile& local, const std::string& section, int n) {
    m_isSubServer = true;
    m_subServerNumber = n;
    return loadSettings(common, local, section);
}

// A second call rebuilds every client, so pointers obtained earlier from the client getters dangle
// afterwards. The clients also receive this object's address, so it must stay in place while they
// exist.
bool DicomWeb::loadSettings(const IniFile* common, const IniFile& local, const std::string& section) {
    m_section = section;
    m_queryEnabled = local.getBool(section, "QUERY", false);
    m_caFile = local.getString("SERVER", "HTTPS_CA_FILE", "");
    m_qidoUrl = local.getString(section, "QIDORS", "");
    // Dropped before the URL is checked, so that a reload with the URL removed leaves no client of
    // the former endpoint. The two WADO clients follow the same pattern.
    m_qidoClient.reset();
    if (!m_qidoUrl.empty()) {
        m_qidoClient = std::make_unique<QIDOClient>(this, m_qidoUrl);
        m_qidoClient->loadSettings(local, section);
        m_qidoClient->setCaFile(m_caFile);
    }
    m_retrieveOnlySeries = local.getBool(section, "RETRIEVE_ONLY_SERIES", false);
    m_clientSeriesThumbnail = local.getBool(section, "RETRIEVE_CLIENT_SERIES_THUMBNAIL", false);
    // Read unbounded, then held to the DICOMweb ways 0 to 5: the xJpeg way 6 comes only from
    // the common option below.
    m_clientThumbnailType = std::clamp(local.getInt(section, "RETRIEVE_CLIENT_THUMBNAIL_TYPE", 0), 0, 5);
    m_imageThumbnailType = std::clamp(local.getInt(section, "RETRIEVE_IMAGE_THUMBNAIL_TYPE", 0), 0, 5);
    m_thumbnailSize = local.getInt(section, "RETRIEVE_THUMBNAIL_SIZE", 80);
    // This overrides both types and the size read just above, so it has to come after them.
    // Servers with a number other than 0 keep their own values even when the common option is on.
    if (m_serverNumber == 0 && common && common->getBool("OPTION", "USE_XJPEG_FOR_THUMBNAIL", false)) {
        m_clientThumbnailType = kXJpegThumbnail;
        m_imageThumbnailType = kXJpegThumbnail;
        m_thumbnailSize = common->getInt("OPTION", "XJPEG_THUMBNAIL_SIZE", 80);
    }
    // Sub-server 2 reads "SUB_WADOURI2" and "SUB_WADOURL2" from section "SERVER"; any other server
    // reads plain "WADOURI" and "WADOURL" from its own section, with an empty suffix.
    const std::string urlSection = m_isSubServer ? std::string("SERVER") : section;
    const std::string suffix = m_isSubServer ? std::to_string(m_subServerNumber) : std::string();
    m_wadoUriUrl = local.getString(urlSection, (m_isSubServer ? "SUB_WADOURI" : "WADOURI") + suffix, "");
    m_wadoRsUrl = local.getString(urlSection, (m_isSubServer ? "SUB_WADOURL" : "WADOURL") + suffix, "");
    // The clients' own settings come from the section, also for a sub-server whose URLs come
    // from section "SERVER".
    m_wadoUriClient.reset();
    if (!m_wadoUriUrl.empty()) {
        m_wadoUriClient = std::make_unique<WADOURIClient>(this, m_wadoUriUrl);
        m_wadoUriClient->loadSettings(local, section);
        m_wadoUriClient->setCaFile(m_caFile);
    }
    m_wadoRsClient.reset();
    if (!m_wadoRsUrl.empty()) {
        m_wadoRsClient = std::make_unique<WADORSClient>(this, m_wadoRsUrl);
        m_wadoRsClient->loadSettings(common, local, section);
        m_wadoRsClient->setCaFile(m_caFile);
    }
    m_useContentLengthBufferSize = local.getBool(section, "USE_CONTENTLENGTH_BUFFERSIZE", false);
    m_retrieveBufferSize = local.getInt(section, "RETRIEVE_BUFFERSIZE", kDefaultRetrieveBufferSize);
    return true;
}

bool DicomWeb::isFuzzyMatching() const {
    return m_qidoClient && m_qidoClient->isFuzzyMatching();
}

std::string DicomWeb::getQidoLabel() const {
    return m_qidoClient ? m_qidoClient->getLabel() : std::string();
}

bool DicomWeb::isRetrieveFrame() const {
    return m_wadoRsClient && m_wadoRsClient->getRetrieveFrameType() == 1;
}

// An image without an owning study never qualifies. For a study from another source the marker
// must be exactly "0"; any other text, an empty one included, means no.
bool DicomWeb::isWadoImage(const ImageInfo& image) const {
    const StudyInfo* study = image.getOwner();
    return study && (study->getSourceKind() == kSourceDicomWeb ||
                     image.getAttribute(ImageAttribute::HasImageMarker) == "0");
}

// Answers for types 1 to 3 only, and each needs its own client: type 2 with just a WADO-URI
// endpoint gives false, without falling back to type 1. Types 4 and 5 have their own checks below,
// and 0 and 6 match none of the three.
bool DicomWeb::canWadoThumbnail(const ImageInfo* image) const {
    if (!image || !isWadoImage(*image))
        return false;
    switch (getEffectiveThumbnailType()) {
    case 1:
        return m_wadoUriClient != nullptr;
    case 2:
    case 3:
        return m_wadoRsClient != nullptr;
    default:
        return false;
    }
}

bool DicomWeb::canDicomThumbnail(const ImageInfo* image) const {
    return image && getEffectiveThumbnailType() == 4 && isWadoImage(*image) && m_wadoRsClient;
}

// Stricter than isWadoImage: the study itself must come from a DICOMweb server. An image with
// marker "0" in another kind of study can use types 1 to 4 but not 5.
bool DicomWeb::canQidoThumbnail(const ImageInfo* image) const {
    const StudyInfo* study = image ? image->getOwner() : nullptr;
    return getEffectiveThumbnailType() == 5 && study && study->getSourceKind() == kSourceDicomWeb &&
           m_qidoClient;
}

bool DicomWeb::canRetrieve(const ImageInfo* image) const {
    return m_wadoRsClient && m_wadoRsClient->canRetrieve(image);
}

bool DicomWeb::retrieveFrames(ImageInfo* image, LogWriter* logger) {
    return image && m_wadoRsClient &&
           m_wadoRsClient->retrieveBulkData(*image, logger, m_useContentLengthBufferSize,
                                            m_retrieveBufferSize);
}

std::unique_ptr<SFDicomFile> DicomWeb::retrieveDicomFile(const ImageInfo& image, CTagDic& dictionary,
                                                         LogWriter* logger) {
    if (!m_wadoRsClient)
        return nullptr;
    return m_wadoRsClient->retrieveDicomFile(image, dictionary, logger, m_useContentLengthBufferSize,
                                             m_retrieveBufferSize);
}

// Without an image or a WADO-RS client this returns before anything is written to the path, and
// the caller gets no result to tell it so.
void DicomWeb::saveDicomFile(const ImageInfo* image, LogWriter* logger, const std::string& path) {
    if (image && m_wadoRsClient)
        m_wadoRsClient->saveDicomFile(*image, logger, path, m_useContentLengthBufferSize,
                                      m_retrieveBufferSize);
}

void DicomWeb::retrieveToFile(const ImageInfo& image, LogWriter* logger, const std::string& path) {
    saveDicomFile(&image, logger, path);
}

bool DicomWeb::retrieveImage(ImageInfo* image, LogWriter* logger) {
    return image && m_wadoRsClient &&
           m_wadoRsClient->retrieveImage(*image, logger, m_useContentLengthBufferSize, m_retrieveBufferSize);
}

// Passing the address selects the pointer overload above, which does the work; the reference
// overload exists for the interface. The retrieveMetadata pair is built the same way.
bool DicomWeb::retrieveImage(ImageInfo& image, LogWriter* logger) {
    return retrieveImage(&image, logger);
}

bool DicomWeb::retrieveMetadata(const ImageInfo* image, LogWriter* logger, SFDicomFile* target) {
    return image && target && m_wadoRsClient &&
           m_wadoRsClient->retrieveMetadata(*image, logger, *target, m_useContentLengthBufferSize,
                                            m_retrieveBufferSize);
}

bool DicomWeb::retrieveMetadata(const ImageInfo& image, LogWriter* logger, SFDicomFile& target) {
    return retrieveMetadata(&image, logger, &target);
}

// Chooses the client by type alone: 1 goes to WADO-URI and everything else to WADO-RS, with the
// type passed along. The source of the study is not looked at here, so callers ask
// canWadoThumbnail first.
void DicomWeb::retrieveThumbnail(ImageInfo* image, LogWriter* logger) {
    if (!image)
        return;
    const int type = getEffectiveThumbnailType();
    if (type == 1 && m_wadoUriClient)
        m_wadoUriClient->retrieveThumbnail(image, logger, m_thumbnailSize, m_useContentLengthBufferSize,
                                           m_retrieveBufferSize);
    else if (type != 1 && m_wadoRsClient)
        m_wadoRsClient->retrieveThumbnail(type, *image, logger, m_thumbnailSize, m_thumbnailSize,
                                          m_useContentLengthBufferSize, m_retrieveBufferSize);
}

// The type and client are tested again here, but not the image's study; that part is left to
// canDicomThumbnail.
bool DicomWeb::retrieveDicomThumbnail(ImageInfo* image, CTagDic& dictionary, LogWriter* logger) {
    if (getEffectiveThumbnailType() != 4 || !image || !m_wadoRsClient)
        return false;
    return m_wadoRsClient->retrieveImageAsDicom(*image, dictionary, logger, m_useContentLengthBufferSize,
                                                m_retrieveBufferSize);
}

// Runs the full check itself, so a call for an image that does not qualify does nothing.
void DicomWeb::retrieveQidoThumbnail(ImageInfo* image, LogWriter* logger) {
    if (canQidoThumbnail(image))
        m_qidoClient->loadThumbnail(image, logger, m_useContentLengthBufferSize, m_retrieveBufferSize);
}

// Instances are deferred only when the caller asks for it and the server is set to series only;
// either one alone loads them at once.
bool DicomWeb::loadSeries(StudyInfo* study, LogWriter* logger, bool deferInstances) {
    return m_qidoClient &&
           m_qidoClient->loadSeries(study, logger, m_useContentLengthBufferSize, m_retrieveBufferSize,
                                    deferInstances && m_retrieveOnlySeries);
}

bool DicomWeb::searchStudy(ZubRequester* requester, StudyInfoList& list, const std::string& query,
                           LogWriter* logger, int maxCount) {
    return m_qidoClient &&
           m_qidoClient->searchStudies(requester, list, query, logger, m_useContentLengthBufferSize,
                                       m_retrieveBufferSize, maxCount, 0);
}

// The fuzzy setting is part of the query text, so the string has to be made per server. Without a
// QIDO client it is made without fuzzy matching, and the search then returns false.
bool DicomWeb::searchStudy(ZubRequester* requester, StudyInfoList& list, const QIDOQueryCondition& condition,
                           LogWriter* logger, int maxCount) {
    std::string query;
    condition.makeQueryString(isFuzzyMatching(), query);
    return searchStudy(requester, list, query, logger, maxCount);
}

// Numbering starts at 1, as 0 stands for the image server's own section. The first gap ends the
// list: with sections 1, 2 and 4, two servers are returned and section 4 is not read. Servers with
// searching switched off are included too, so callers check isQueryEnabled.
std::vector<std::unique_ptr<DicomWeb>> DicomWeb::loadSearchList(const IniFile* common, const IniFile& local,
                                                                bool forClient) {
    std::vector<std::unique_ptr<DicomWeb>> servers;
    for (int n = 1; local.hasSection("DICOMWEB:" + std::to_string(n)); ++n) {
        auto server = std::make_unique<DicomWeb>(forClient, n);
        server->load(common, local);
        servers.push_back(std::move(server));
    }
    return servers;
}

// The image fetch's interface names the ways by what they fetch.

bool DicomWeb::hasUriThumbnail(const ImageInfo& image) const {
    return canWadoThumbnail(&image);
}

void DicomWeb::fetchUriThumbnail(ImageInfo& image, LogWriter* logger) {
    retrieveThumbnail(&image, logger);
}

bool DicomWeb::hasRenderedFrameThumbnail(const ImageInfo& image) const {
    return canDicomThumbnail(&image);
}

void DicomWeb::fetchRenderedFrameThumbnail(ImageInfo& image, CTagDic& dictionary, LogWriter* logger) {
    retrieveDicomThumbnail(&image, dictionary, logger);
}

bool DicomWeb::hasQidoThumbnail(const ImageInfo& image) const {
    return canQidoThumbnail(&image);
}

void DicomWeb::fetchQidoThumbnail(ImageInfo& image, LogWriter* logger) {
    retrieveQidoThumbnail(&image, logger);
}

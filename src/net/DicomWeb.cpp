#include "net/DicomWeb.h"

#include <algorithm>

#include "core/settings/IniFile.h"
#include "dicom/SFDicomFile.h"

namespace {

constexpr int kDefaultRetrieveBufferSize = 131070;

DicomWebImageSource* imageSourceOf(DicomWeb* server) {
    return server;
}

} // namespace

DicomWeb::DicomWeb(bool forClient, int serverNumber) : m_forClient(forClient), m_serverNumber(serverNumber) {
    // A study knows its server only by the forward-declared type; this gives it the image side.
    DicomWebImageSource::setResolver(&imageSourceOf);
}

DicomWeb::~DicomWeb() = default;

bool DicomWeb::load(const IniFile* common, const IniFile& local) {
    const std::string section =
        m_serverNumber == 0 ? std::string("SERVER") : "DICOMWEB:" + std::to_string(m_serverNumber);
    return loadSettings(common, local, section);
}

bool DicomWeb::loadSubServer(const IniFile* common, const IniFile& local, const std::string& section, int n) {
    m_isSubServer = true;
    m_subServerNumber = n;
    return loadSettings(common, local, section);
}

bool DicomWeb::loadSettings(const IniFile* common, const IniFile& local, const std::string& section) {
    m_section = section;
    m_queryEnabled = local.getBool(section, "QUERY", false);
    m_qidoUrl = local.getString(section, "QIDORS", "");
    m_retrieveOnlySeries = local.getBool(section, "RETRIEVE_ONLY_SERIES", false);
    m_clientSeriesThumbnail = local.getBool(section, "RETRIEVE_CLIENT_SERIES_THUMBNAIL", false);
    // Read unbounded, then held to the DICOMweb ways 0 to 5: the xJpeg way 6 comes only from
    // the common option below.
    m_clientThumbnailType = std::clamp(local.getInt(section, "RETRIEVE_CLIENT_THUMBNAIL_TYPE", 0), 0, 5);
    m_imageThumbnailType = std::clamp(local.getInt(section, "RETRIEVE_IMAGE_THUMBNAIL_TYPE", 0), 0, 5);
    m_thumbnailSize = local.getInt(section, "RETRIEVE_THUMBNAIL_SIZE", 80);
    if (m_serverNumber == 0 && common && common->getBool("OPTION", "USE_XJPEG_FOR_THUMBNAIL", false)) {
        m_clientThumbnailType = kXJpegThumbnail;
        m_imageThumbnailType = kXJpegThumbnail;
        m_thumbnailSize = common->getInt("OPTION", "XJPEG_THUMBNAIL_SIZE", 80);
    }
    const std::string urlSection = m_isSubServer ? std::string("SERVER") : section;
    const std::string suffix = m_isSubServer ? std::to_string(m_subServerNumber) : std::string();
    m_wadoUriUrl = local.getString(urlSection, (m_isSubServer ? "SUB_WADOURI" : "WADOURI") + suffix, "");
    m_wadoRsUrl = local.getString(urlSection, (m_isSubServer ? "SUB_WADOURL" : "WADOURL") + suffix, "");
    m_useContentLengthBufferSize = local.getBool(section, "USE_CONTENTLENGTH_BUFFERSIZE", false);
    m_retrieveBufferSize = local.getInt(section, "RETRIEVE_BUFFERSIZE", kDefaultRetrieveBufferSize);
    return true;
}

// Without the endpoints' clients no DICOMweb way applies and nothing is fetched: the image
// fetch then takes the image server's own calls.

bool DicomWeb::canRetrieve(const ImageInfo&) const {
    return false;
}

std::unique_ptr<SFDicomFile> DicomWeb::retrieveDicomFile(const ImageInfo&, CTagDic&, LogWriter*) {
    return nullptr;
}

void DicomWeb::retrieveToFile(const ImageInfo&, LogWriter*, const std::string&) {}

bool DicomWeb::retrieveImage(ImageInfo&, LogWriter*) {
    return false;
}

bool DicomWeb::retrieveMetadata(const ImageInfo&, LogWriter*, SFDicomFile&) {
    return false;
}

bool DicomWeb::hasUriThumbnail(const ImageInfo&) const {
    return false;
}

void DicomWeb::fetchUriThumbnail(ImageInfo&, LogWriter*) {}

bool DicomWeb::hasRenderedFrameThumbnail(const ImageInfo&) const {
    return false;
}

void DicomWeb::fetchRenderedFrameThumbnail(ImageInfo&, CTagDic&, LogWriter*) {}

bool DicomWeb::hasQidoThumbnail(const ImageInfo&) const {
    return false;
}

void DicomWeb::fetchQidoThumbnail(ImageInfo&, LogWriter*) {}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/XmlTreeReader.h"
#include "net/DicomJsonItem.h"

class DicomWeb;
class ImageInfo;
class IniFile;
class LogWriter;
class SeriesInfo;
class StudyInfo;
class StudyInfoList;
class ZubRequester;

/// The bytes of one part of a QIDO-RS answer, NUL bytes included.
using QIDOAnswerPart = std::string;

/// The QIDO-RS client of one DICOMweb server: its settings, the one request routine every query
/// goes through (logging, dumps, 204, the "299" paging warning), and the study, series, instance
/// and thumbnail queries that read DICOM JSON or Native DICOM Model answers into records.
class QIDOClient {
public:
    /// The most bytes one QIDO-RS answer may bring: far beyond any real result list, far below
    /// what would strain memory (the parts are copied once more as texts).
    static constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{128} << 20;
    /// The most records (studies, series, instances) one answer may become, in either form.
    static constexpr std::size_t kMaxAnswerRecords = DicomJsonBounds{}.maxItems;
    /// What one Native DICOM Model part may nest and hold: a data set nests 64 sequences deep,
    /// each three elements (attribute, item, its attribute); a million nodes take some 200 MB.
    static constexpr XmlTreeReader::Bounds kXmlPartBounds{3 * 64 + 8, 1000000};
    /// What one search (a query with all its pages) may take: the records of one answer, over
    /// as many pages as a server may ask for. Each page blocks the user for one request.
    static constexpr std::size_t kMaxSearchRecords = kMaxAnswerRecords;
    static constexpr int kMaxSearchPages = 1000;

    QIDOClient(DicomWeb* owner, std::string baseUrl);

    /// Reads the client's keys from the section of the local settings.
    void loadSettings(const IniFile& ini, const std::string& section);

    const std::string& getLabel() const { return m_label; }
    const std::string& getBaseUrl() const { return m_baseUrl; }
    DicomWeb* getOwner() const { return m_owner; }
    bool isUseIncludeFieldAll() const { return m_useIncludeFieldAll; }
    bool isUseIncludeFieldAllImage() const { return m_useIncludeFieldAllImage; }
    int getAcceptType() const { return m_acceptType; }
    bool isFuzzyMatching() const { return m_fuzzyMatching; }
    int getConnectTimeout() const { return m_connectTimeout; }
    int getRecvTimeout() const { return m_recvTimeout; }
    int getSendTimeout() const { return m_sendTimeout; }
    /// Trusted certificates of the site's own authority for https URLs; empty: none.
    void setCaFile(const std::string& path) { m_caFile = path; }

    /// Out-values of a request: the answer's "299" Warning header as the requester read it.
    struct Paging {
        bool warning = false;
        bool moreResults = false;
        int additionalResults = 0;
    };

    /// Sends one GET of the URL and appends the answer's parts (one for JSON). True also for
    /// 204 (no parts); false when the request failed or the answer could not be split. With the
    /// QIDO log on, every part is dumped as "<dumpLabel>[i]_<time>.json|xml" in its folder.
    bool requestParts(const std::string& url, LogWriter* log, bool useContentLength, int readBufferSize,
                      const std::string& dumpLabel, bool json, std::vector<QIDOAnswerPart>& parts,
                      Paging& paging) const;

    /// Reads the studies of one answer (the first part as DICOM JSON, else every part as Native
    /// DICOM Model) and appends them to the list; the number appended. Reader errors, and a
    /// study past the room the search leaves, throw.
    int readStudies(const std::vector<QIDOAnswerPart>& parts, ZubRequester* requester, StudyInfoList& list,
                    LogWriter* log, std::size_t room = kMaxSearchRecords) const;
    /// The URL of a study search page.
    std::string makeStudiesUrl(const std::string& query, int limit, int offset) const;
    /// Searches studies with the query string, appending them to the list; pages on while the
    /// answer says more results follow. False when a page failed (studies read stay).
    bool searchStudies(ZubRequester* requester, StudyInfoList& list, const std::string& query, LogWriter* log,
                       bool useContentLength, int readBufferSize, int limit, int offset) const;

    /// The URLs of the series, instance and thumbnail queries.
    std::string makeSeriesUrl(const StudyInfo& study, int offset) const;
    std::string makeInstancesUrl(const StudyInfo& study, const SeriesInfo& series, int offset) const;
    std::string makeThumbnailUrl(const StudyInfo& study, const ImageInfo& image) const;

    /// The study's series (and their instances, or with deferInstances placeholders).
    bool loadSeries(StudyInfo* study, LogWriter* log, bool useContentLength, int readBufferSize,
                    bool deferInstances) const;
    bool querySeries(StudyInfo* study, LogWriter* log, bool useContentLength, int readBufferSize,
                     bool deferInstances, int offset) const;
    bool queryInstances(StudyInfo* study, SeriesInfo* series, LogWriter* log, bool useContentLength,
                        int readBufferSize, int offset) const;
    /// The inline thumbnail (5541,10A1) of the image's series into the image. Throws
    /// ZubReadException when the answer holds none or an empty one.
    bool loadThumbnail(ImageInfo* image, LogWriter* log, bool useContentLength, int readBufferSize) const;

    /// Throws std::runtime_error for a Native DICOM Model answer of more parts than records one
    /// answer may become: each part is one document, one study, series or instance at the most.
    static void checkXmlPartCount(std::size_t parts);

    /// Decodes the JPEG into the image record and gives it the window 256 / 128.
    static void setThumbnailFromJpeg(const std::string& jpeg, ImageInfo* image, LogWriter* log);

private:
    /// Runs the query's pages from offset on: page reads one answer, making at most the records
    /// it is given room for, and says how many it made; paging goes on while the answer has the
    /// warning and the page added something, within the search's bounds.
    template <typename Page> bool runPages(int offset, LogWriter* log, Page page) const {
        // A server may repeat its "more results" warning on a page that adds nothing: paging
        // stops there rather than asking for the same offset forever. One that keeps adding
        // meets the bounds of the whole search.
        std::size_t taken = 0;
        for (int pages = 1;; ++pages) {
            Paging paging;
            int made = 0;
            if (!page(offset, paging, made, kMaxSearchRecords - taken))
                return false;
            if (!paging.warning || made <= 0)
                return true;
            if (pages == kMaxSearchPages) {
                refuseFurtherPages(log);
                return false;
            }
            taken += static_cast<std::size_t>(made);
            offset += made;
        }
    }
    /// Throws std::runtime_error when a page that has made records is about to make one more
    /// than the room the search left it.
    static void checkSearchRoom(int made, std::size_t room);
    static void refuseFurtherPages(LogWriter* log);
    int readStudiesJson(const QIDOAnswerPart& part, ZubRequester* requester, StudyInfoList& list,
                        LogWriter* log, std::size_t room) const;
    int readStudiesXml(const std::vector<QIDOAnswerPart>& parts, ZubRequester* requester, StudyInfoList& list,
                       LogWriter* log, std::size_t room) const;

    DicomWeb* m_owner;
    std::string m_label;
    std::string m_baseUrl;
    bool m_useIncludeFieldAll = true;
    bool m_useIncludeFieldAllImage = false;
    int m_acceptType = 0;
    bool m_fuzzyMatching = false;
    int m_connectTimeout = 30;
    int m_recvTimeout = 180;
    int m_sendTimeout = 180;
    std::string m_caFile;
};

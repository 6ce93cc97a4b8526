/*
 * Queries the series and images of a study and builds their records under it. A merged entry goes
 * through readMergedStudies, which calls selectSeriesImage again for each merged study; any other
 * study sends one query whose rows drive SeriesImageResultHandler. Within a row the first field
 * settles the series, the image is made when its first field arrives, and the row end completes
 * it. Images that need a DICOM header are only collected during the answer; the headers are loaded
 * once the request has succeeded.
 */
#include "server/SeriesImageQuery.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordSeries.h"

#include <cstdlib>

#include "core/text/TextUtil.h"
#include "dicom/Uids.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ImageFetch.h"
#include "server/ServerMessages.h"
#include "server/ServerQuery.h"
#include "server/ZubRequester.h"

namespace {

constexpr int kFieldCount = 47;
constexpr int kFirstImageField = 13;

bool readMergedStudies(const CTagDic* dictionary, StudyInfo& entry, bool thinSlice, bool variant,
                       const std::string& where) {
    // The first study that fails ends the loop, while series already copied from earlier ones stay
    // in the entry. No callback is passed down, so a failed header load in a merged study is
    // neither reported nor repeated.
    for (StudyInfo* merged : *entry.getMergedStudies()) {
        if (!selectSeriesImage(dictionary, merged, thinSlice, variant, where, nullptr))
            return false;
        // The copies keep the merged study as owner: their images are fetched from its server.
        for (unsigned i = 0; i < merged->getChildCount(); ++i) {
            auto* series = dynamic_cast<SeriesInfo*>(merged->getChild(i));
            if (series == nullptr)
                continue;
            SeriesInfo* copy = series->clone(merged);
            copy->copyImages(*series);
            entry.addChild(copy);
        }
    }
    return true;
}

} // namespace

SeriesImageResultHandler::SeriesImageResultHandler(StudyInfo* study, bool thinSlice,
                                                   answer_bounds::SeriesImageBounds bounds)
    : m_study(study), m_thinSlice(thinSlice), m_bounds(bounds) {}

SeriesImageResultHandler::~SeriesImageResultHandler() = default;

void SeriesImageResultHandler::onResultBegin() {
    m_series = nullptr;
    m_sameSeries = false;
    m_image = nullptr;
}

void SeriesImageResultHandler::onRowBegin() {
    m_column = 0;
}

void SeriesImageResultHandler::onField(ZubStream& stream, std::int32_t length) {
    const std::string text = readText(stream, length);
    const int n = m_column;
    if (n >= kFieldCount)
        throwServerMessage(kMsgTooManyColumns);
    // Field 0 must come first, since it sets m_sameSeries for the fields after it. When the row
    // continues the current series, its other series columns are skipped and the values of that
    // series' first row stand.
    if (n >= kFirstImageField)
        imageField(n, text);
    else if (n == 0)
        seriesField(text);
    else if (!m_sameSeries && m_series != nullptr)
        m_series->setValue(n, text);
    ++m_column;
}

void SeriesImageResultHandler::imageField(int n, const std::string& text) {
    if (m_series == nullptr)
        return;
    // Made at the first image field rather than at the row start, so a row that ends before field
    // 13 adds no image. With a bound of 1000, the 1001st image throws before it is created; the
    // count runs on across results.
    if (m_image == nullptr) {
        if (++m_imagesMade > m_bounds.images)
            answer_bounds::throwRecordsPassed(m_bounds.images, "image records");
        m_image = new ImageInfo(m_study, m_thinSlice, 0);
        m_series->addImage(m_image);
    }
    m_image->setAttribute(ImageAttribute(n - kFirstImageField), text);
    // Field 45 has just become image attribute 32 (45 - 13). It fills series column 4 while that
    // is empty, so the first image with a value there decides it.
    if (n == 45 && m_series->getValue(4).empty())
        m_series->setValue(4, m_image->getAttribute(32));
}

void SeriesImageResultHandler::seriesField(const std::string& text) {
    // Only the current series is compared: rows with UIDs A, A, B, A make three series, the last a
    // second A.
    if (m_series != nullptr && m_series->getValue(0) == text) {
        m_sameSeries = true;
        return;
    }
    if (++m_seriesMade > m_bounds.series)
        answer_bounds::throwRecordsPassed(m_bounds.series, "records");
    m_series = new SeriesInfo(m_study, m_thinSlice);
    m_series->setValue(0, text);
    m_study->addChild(m_series);
    if (m_thinSlice)
        m_study->setThinSliceSeries(true);
    m_sameSeries = false;
}

void SeriesImageResultHandler::onRowEnd() {
    if (m_image != nullptr && m_series != nullptr) {
        // Done at the row end because the series columns and the image's own fields are in place
        // only then.
        imagerec::copySeriesAttributes(*m_image, m_series, true);
        // Attribute 46 lies beyond the 34 attributes (0-33) that the row's fields fill, so no
        // field overwrites it.
        if (isMovieImage(m_image))
            m_image->setAttribute(ImageAttribute(46), m_image->getAttribute(32));
        imagerec::completeAttributes(*m_image);
        if (isMammographyImage(m_image)) {
            m_headerList.push_back(m_image);
        } else if (isTomosynthesisImage(m_image)) {
            // The image is already in its series here, so a count of 1 means it is the first. For
            // the breast tomosynthesis class attribute 4 decides instead; atoi also gives 0 for an
            // empty or non-numeric text.
            const bool first = m_image->getAttribute(1) == uids::kBreastTomosynthesisImageStorage
                                   ? std::atoi(m_image->getAttribute(4).c_str()) == 0
                                   : m_series->getImageCount() == 1;
            if (first)
                m_headerList.push_back(m_image);
        }
    }
    // Cleared so that the next row makes an image of its own.
    m_image = nullptr;
}

void SeriesImageResultHandler::onResultEnd() {
    m_study->summarizeSeries();
}

bool selectSeriesImage(const CTagDic* dictionary, StudyInfo* study, bool thinSlice, bool variant,
                       const std::string& where, const std::function<void(ImageInfo*)>& onHeaderFailure) {
    if (study->getMergedStudies() != nullptr && !study->getMergedStudies()->empty())
        return readMergedStudies(dictionary, *study, thinSlice, variant, where);
    ZubRequester* requester = study->getRequester(thinSlice);
    if (requester == nullptr)
        return serverquery::reportNoRequester();
    const std::string uid = study->getSourceKind() == kSourceRegistered
                                ? study->getServerStudyUID(false)
                                : study->getValue(StudyColumn::StudyIuid).str();
    // Without a UID there is nothing to select by, so this gives false before any request and
    // shows no message.
    if (uid.empty())
        return false;
    const std::string key = "StudyInfo.Study_Instance_UID='" + escapeSQLQuotes(uid) + "'";
    const std::string params =
        std::string(variant ? "file=SelectSeriesImage19a.sql" : "file=SelectSeriesImage19.sql") +
        "&key=" + util::urlEncode(key) + "&where=" + util::urlEncode(where);
    SeriesImageResultHandler handler(study, thinSlice);
    if (!serverquery::requestOrReport(*requester, "sqlminus", params, handler))
        return false;
    for (ImageInfo* image : handler.getHeaderList()) {
        // Without a callback there is no second try. The result of the second try is not checked:
        // a missing header does not make the study fail.
        if (!loadDicomHeader(nullptr, dictionary, *image) && onHeaderFailure) {
            onHeaderFailure(image);
            loadDicomHeader(nullptr, dictionary, *image);
        }
    }
    return true;
}

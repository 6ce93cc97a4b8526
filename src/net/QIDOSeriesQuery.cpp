// The QIDO-RS series, instance and thumbnail queries of a study found on a DICOMweb server.
#include "net/QIDOClient.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/property_tree/ptree.hpp>

#include "core/files/LogWriter.h"
#include "core/streams/XmlTreeReader.h"
#include "core/streams/ZubStream.h"
#include "core/system/StopWatch.h"
#include "core/text/TextUtil.h"
#include "dicom/PrivateTags.h"
#include "dicom/Tags.h"
#include "net/DicomJsonAnswer.h"
#include "net/QIDOAttributes.h"
#include "net/internal/DicomWebExchange.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace dw = dicomweb_detail;
using boost::property_tree::ptree;

namespace {

// A placeholder per image of a deferred series: a hostile count must not exhaust memory.
constexpr int kMaxPlaceholders = 100000;
// Frame records of one instance, for the same reason.
constexpr int kMaxFrames = 100000;

// Pairs one QIDO-RS attribute with the series column that receives it. querySeries walks the table
// below for each series item, so a further column needs only a further row.
struct SeriesAttribute {
    DicomTag tag;
    SeriesColumn column;
};
// SeriesIuid and ImageCount are more than display values: queryInstances builds its URL from the
// first, and makePlaceholders takes its number of records from the second.
constexpr std::array<SeriesAttribute, 6> kSeriesAttributes = {{
    {tags::kModality, SeriesColumn::ModalityReceived},
    {tags::kSeriesDescription, SeriesColumn::SeriesDescription},
    {tags::kSeriesInstanceUID, SeriesColumn::SeriesIuid},
    {tags::kSeriesNumber, SeriesColumn::SeriesNumber},
    {tags::kNumberOfSeriesRelatedInstances, SeriesColumn::ImageCount},
    {tags::kBodyPartExamined, SeriesColumn::Bui},
}};

struct ImageAttributeTag {
    DicomTag tag;
    ImageAttribute attribute;
};
// Attributes copied straight from an instance item into its image record. The number of frames and
// the inline thumbnail are absent here because queryInstances has to convert them first.
constexpr std::array<ImageAttributeTag, 4> kInstanceAttributes = {{
    {tags::kSOPClassUID, ImageAttribute::SopClassUid},
    {tags::kSOPInstanceUID, ImageAttribute::SopInstanceUid},
    {tags::kInstanceNumber, ImageAttribute::InstanceNumber},
    {tags::kImagePositionPatient, ImageAttribute::ImagePosition},
}};

/// The series columns each image record of the series repeats.
struct SeriesCopy {
    ImageAttribute attribute;
    SeriesColumn column;
};
constexpr std::array<SeriesCopy, 6> kSeriesCopies = {{
    {ImageAttribute::SeriesInstanceUid, SeriesColumn::SeriesIuid},
    {ImageAttribute::Modality, SeriesColumn::ModalityReceived},
    {ImageAttribute::BodyPartExamined, SeriesColumn::Bui},
    {ImageAttribute::SeriesDescription, SeriesColumn::SeriesDescription},
    {ImageAttribute::SeriesNumber, SeriesColumn::SeriesNumber},
    {ImageAttribute::SeriesTimeDisplay, SeriesColumn::SeriesTimeDisplay},
}};

// Copies the values as they stand at the time of the call, so the series columns must be filled
// before; a later change to the series does not reach the image through here.
void copySeriesColumns(ImageInfo& image, const SeriesInfo& series) {
    for (const SeriesCopy& copy : kSeriesCopies)
        image.setAttribute(copy.attribute, series.getValue(copy.column).str());
}

/// The leading decimal number of a text; 0 when there is none.
int leadingInt(std::string_view text) {
    // from_chars accepts neither leading spaces nor a plus sign, so both are stepped over first: "
    // +12" gives 12. Reading stops at the first character that is no digit, so "12.5" gives 12 as
    // well.
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && (*begin == ' ' || *begin == '+'))
        ++begin;
    // Stays 0 when from_chars fails, both for text without digits and for a number too large for
    // long long.
    long long value = 0;
    std::from_chars(begin, end, value);
    // A number that fits long long but not int is limited instead of wrapping: 3000000000 becomes
    // 2147483647.
    return static_cast<int>(std::clamp<long long>(value, -0x7FFFFFFF, 0x7FFFFFFF));
}

// A property tree read from XML keeps attributes and comments beside the elements under keys such
// as "<xmlattr>" and "<xmlcomment>"; the leading '<' tells them apart from real element names.
bool isElement(const std::string& key) {
    return !key.empty() && key.front() != '<';
}

/// Calls visit for every attribute element of the document's top-level elements.
template <typename Visit> void forXmlAttributes(const ptree& document, Visit visit) {
    // Goes down exactly two levels: the top-level element, then its direct children. Elements
    // nested deeper, such as those inside a sequence, are not visited by themselves.
    for (const auto& [key, model] : document)
        if (isElement(key))
            for (const auto& [name, element] : model)
                if (isElement(name))
                    visit(element);
}

/// One series or instance of an answer as the value readers see it: a JSON object, or the
/// attribute elements of an XML part.
class AnswerItem {
public:
    // The item keeps only a pointer to the object or document, which must outlive it. In readItems
    // both are locals of one loop pass, so a visitor must not keep the item.
    static AnswerItem json(const DicomJsonItem& object) { return AnswerItem(&object, nullptr); }
    static AnswerItem xml(const ptree& document) { return AnswerItem(nullptr, &document); }

    // JSON is looked up by path, for example "00080060.Value". For XML every attribute element is
    // handed to the setter together with the tag, since this loop compares no tags itself.
    void toColumn(TreeItem& item, int column, const std::string& tag) const {
        if (m_json) {
            setColumnFromJson(&item, column, *m_json, tag + ".Value");
            return;
        }
        forXmlAttributes(*m_xml,
                         [&](const ptree& element) { setColumnFromXml(&item, column, element, tag); });
    }
    void toAttribute(ImageInfo& image, ImageAttribute attribute, const std::string& tag) const {
        if (m_json) {
            setImageAttributeFromJson(&image, attributeIndex(attribute), *m_json, tag + ".Value");
            return;
        }
        forXmlAttributes(*m_xml, [&](const ptree& element) {
            setImageAttributeFromXml(&image, attributeIndex(attribute), element, tag);
        });
    }
    /// The first value of the attribute as text; none when there is none.
    std::optional<std::string_view> first(const std::string& tag) const {
        // The returned view does not own its text. Use it within the visit, while the answer or
        // XML document behind the item still exists.
        if (m_json) {
            if (const DicomJsonValue* value = firstJsonValue(*m_json, tag + ".Value"))
                return value->text;
            return std::nullopt;
        }
        // forXmlAttributes cannot be stopped early, so the null check keeps the first match and
        // lets the remaining elements pass.
        const ptree* found = nullptr;
        forXmlAttributes(*m_xml, [&](const ptree& element) {
            if (!found)
                found = firstXmlValue(element, tag);
        });
        if (!found)
            return std::nullopt;
        return std::string_view(found->data());
    }
    bool isJson() const { return m_json != nullptr; }

private:
    // Private so that items come from the two factories, which set exactly one of the pointers.
    // The readers rely on this: a null m_json means that m_xml may be dereferenced.
    AnswerItem(const DicomJsonItem* json, const ptree* xml) : m_json(json), m_xml(xml) {}
    const DicomJsonItem* m_json;
    const ptree* m_xml;
};

/// Reads the answer's items: the elements of the JSON array of the first part, or one per XML
/// part. The timing lines go to the QIDO log.
template <typename Visit>
void readItems(const std::vector<QIDOAnswerPart>& parts, bool json, LogWriter* qidoLog, Visit visit) {
    // Only the first part is read for JSON, and front() needs one to exist; the callers therefore
    // return before this call when the answer has no parts.
    if (json) {
        util::StopWatch watch;
        const DicomJsonAnswer answer(parts.front());
        if (qidoLog)
            qidoLog->writeFormat(LOG_DEBUG, "streamcopy elapsed=%9.4f[msec]", watch.getElapsedMsec());
        // Restarted so that the second log line covers the walk over the items alone, without the
        // parsing of the answer.
        watch = util::StopWatch();
        for (std::size_t i = 0; i < answer.size(); ++i) {
            const DicomJsonItem object = answer[i];
            visit(AnswerItem::json(object));
        }
        if (qidoLog)
            qidoLog->writeFormat(LOG_DEBUG, "analysis elapsed=%9.4f[msec]", watch.getElapsedMsec());
        return;
    }
    const util::StopWatch watch;
    // The number of parts is checked before the first one is parsed, so the check comes ahead of
    // the parsing work.
    QIDOClient::checkXmlPartCount(parts.size());
    for (const QIDOAnswerPart& part : parts) {
        const ptree document = XmlTreeReader::read(part, QIDOClient::kXmlPartBounds);
        visit(AnswerItem::xml(document));
    }
    if (qidoLog)
        qidoLog->writeFormat(LOG_DEBUG, "streamcopy and analysis elapsed=%9.4f[msec]",
                             watch.getElapsedMsec());
}

// The server's count is limited before the loop: "250000" makes 100000 records, while an empty,
// zero or negative count makes none.
void makePlaceholders(StudyInfo* study, SeriesInfo& series) {
    const int count = std::min(leadingInt(series.getValue(SeriesColumn::ImageCount)), kMaxPlaceholders);
    for (int i = 0; i < count; ++i) {
        // The unique_ptr frees the record if setting an attribute throws; release() hands it over
        // only once it is filled.
        auto image = std::make_unique<ImageInfo>(study, false, 0);
        image->setAttribute(ImageAttribute::FrameNumber, std::to_string(i));
        copySeriesColumns(*image, series);
        series.addImage(image.release());
    }
}

} // namespace

// An offset of 0 is left out of the URL, so the first page asks for ".../series" and a later one
// for ".../series?offset=100".
std::string QIDOClient::makeSeriesUrl(const StudyInfo& study, int offset) const {
    std::string url = dw::withoutTrailingSlashes(m_baseUrl) + "/studies/" +
                      util::urlEncode(study.getValue(StudyColumn::StudyIuid).str()) + "/series";
    if (offset != 0)
        url += "?offset=" + std::to_string(offset);
    return url;
}

std::string QIDOClient::makeInstancesUrl(const StudyInfo& study, const SeriesInfo& series, int offset) const {
    std::string url = dw::withoutTrailingSlashes(m_baseUrl) + "/studies/" +
                      util::urlEncode(study.getValue(StudyColumn::StudyIuid).str()) + "/series/" +
                      util::urlEncode(series.getValue(SeriesColumn::SeriesIuid).str()) + "/instances";
    if (offset != 0)
        url += "?offset=" + std::to_string(offset);
    // The separator depends on whether the offset has already opened the query string:
    // "/instances?includefield=all" on the first page, "/instances?offset=50&includefield=all" on
    // a later one.
    if (m_useIncludeFieldAllImage)
        url += std::string(offset != 0 ? "&" : "?") + "includefield=all";
    return url;
}

// Asks for the series of the study narrowed to one series UID, not for the instance. The UID comes
// from the image's own copy, which copySeriesColumns filled, so no SeriesInfo is needed.
std::string QIDOClient::makeThumbnailUrl(const StudyInfo& study, const ImageInfo& image) const {
    return dw::withoutTrailingSlashes(m_baseUrl) + "/studies/" +
           util::urlEncode(study.getValue(StudyColumn::StudyIuid).str()) + "/series?SeriesInstanceUID=" +
           util::urlEncode(image.getAttribute(ImageAttribute::SeriesInstanceUid)) + "&includefield=all";
}

bool QIDOClient::loadSeries(StudyInfo* study, LogWriter* log, bool useContentLength, int readBufferSize,
                            bool deferInstances) const {
    return querySeries(study, log, useContentLength, readBufferSize, deferInstances, 0);
}

bool QIDOClient::querySeries(StudyInfo* study, LogWriter* log, bool useContentLength, int readBufferSize,
                             bool deferInstances, int offset) const {
    // A missing study is reported as failure before any request is sent.
    if (!study)
        return false;
    const bool json = m_acceptType == 0;
    // The lambda handles one page: it requests the page at pageOffset, adds its series to the
    // study and counts them in made. False means failure; an answer without parts is a success
    // that adds nothing.
    return runPages(offset, log, [&](int pageOffset, Paging& paging, int& made, std::size_t room) {
        std::vector<QIDOAnswerPart> parts;
        if (!requestParts(makeSeriesUrl(*study, pageOffset), log, useContentLength, readBufferSize,
                          "qido_series", json, parts, paging))
            return false;
        if (parts.empty())
            return true;
        // The visitor returns nothing and so cannot stop readItems. After a failed instance query
        // this flag makes it skip the remaining series, and the page returns false once the walk
        // is over.
        bool instancesFailed = false;
        try {
            readItems(parts, json, dw::qidoLogOf(log), [&](const AnswerItem& item) {
                if (instancesFailed)
                    return;
                // Runs before the record is created, with the number made so far, so the limit is
                // tested ahead of each allocation.
                checkSearchRoom(made, room);
                auto* series = new SeriesInfo(study, false);
                // Attached before it is filled: if a later step throws or fails, the partly filled
                // series stays in the study.
                study->addChild(series);
                // Must precede the branch on deferInstances, as both ways of obtaining the images
                // read columns set here.
                for (const SeriesAttribute& attribute : kSeriesAttributes)
                    item.toColumn(*series, columnIndex(attribute.column), attribute.tag.hexKey());
                // The institution is a study column but is read from the series answer; one series
                // is enough, so only the first item is used.
                if (made == 0)
                    item.toColumn(*study, columnIndex(StudyColumn::InstitutionNameReceived),
                                  tags::kInstitutionName.hexKey());
                ++made;
                if (deferInstances) {
                    // Placeholders stand for the images: the count stays as the server gave it.
                    series->setImageCountFixed(true);
                    // Placeholders are made for JSON answers only; a deferred series from XML gets
                    // the fixed count and no image records here.
                    if (item.isJson())
                        makePlaceholders(study, *series);
                } else if (!queryInstances(study, series, log, useContentLength, readBufferSize, 0)) {
                    instancesFailed = true;
                    return;
                }
                // Deriving and sorting come last because they need the images to be in place; a
                // series whose instance query failed does not get this far.
                series->buildDerivedValues();
                series->sortImages();
            });
        } catch (const ZubReadException&) {
            throw; // an inline thumbnail that is no JPEG reaches the caller
        } catch (const std::exception& e) {
            // Other errors end as a log line and false. Series added before the error remain in
            // the study.
            dw::writeLine(log, LOG_ERROR, std::string("analysis error: ") + e.what());
            return false;
        }
        if (instancesFailed)
            return false;
        if (json)
            study->summarizeSeries();
        return true;
    });
}

bool QIDOClient::queryInstances(StudyInfo* study, SeriesInfo* series, LogWriter* log, bool useContentLength,
                                int readBufferSize, int offset) const {
    // Both are needed: the URL takes the study UID from one and the series UID from the other.
    if (!study || !series)
        return false;
    const bool json = m_acceptType == 0;
    // Runs its own paging inside the series page that called it, so offset and made count
    // instances here and are independent of the outer ones.
    return runPages(offset, log, [&](int pageOffset, Paging& paging, int& made, std::size_t room) {
        std::vector<QIDOAnswerPart> parts;
        if (!requestParts(makeInstancesUrl(*study, *series, pageOffset), log, useContentLength,
                          readBufferSize, "qido_image", json, parts, paging))
            return false;
        if (parts.empty())
            return true;
        try {
            readItems(parts, json, dw::qidoLogOf(log), [&](const AnswerItem& item) {
                checkSearchRoom(made, room);
                auto* image = new ImageInfo(study, false, 0);
                series->addImage(image);
                for (const ImageAttributeTag& attribute : kInstanceAttributes)
                    item.toAttribute(*image, attribute.attribute, attribute.tag.hexKey());
                // Without the attribute the frame count stays as constructed. Otherwise it is held
                // between 1 and 100000: "0" or unreadable text gives 1.
                if (const auto frames = item.first(tags::kNumberOfFrames.hexKey()))
                    image->setFrameCount(std::clamp(leadingInt(*frames), 1, kMaxFrames));
                image->setAttribute(ImageAttribute::FrameNumber, "0");
                // Only JSON items carry their thumbnail inline here; for a JPEG that cannot be
                // analysed the exception leaves through both query methods.
                if (item.isJson())
                    if (const auto thumbnail = item.first(tags::kServerThumbnail.hexKey()))
                        setThumbnailFromJpeg(decodeBase64(*thumbnail), image, log);
                copySeriesColumns(*image, *series);
                // The record itself is frame 0, so the loop starts at 1: three frames give the
                // image plus createFrame(1) and createFrame(2). It runs after the attributes and
                // series columns have been set on the record.
                for (int frame = 1; frame < image->getFrameCount(); ++frame)
                    series->addImage(image->createFrame(frame));
                if (image->getFrameCount() > 1)
                    series->setDeclaredMultiFrame(true);
                // Counts instances, not frame records: an instance with three frames adds 1, in
                // line with a QIDO-RS offset, which counts results.
                ++made;
            });
        } catch (const ZubReadException&) {
            throw;
        } catch (const std::exception& e) {
            dw::writeLine(log, LOG_ERROR, std::string("analysis error: ") + e.what());
            return false;
        }
        return true;
    });
}

bool QIDOClient::loadThumbnail(ImageInfo* image, LogWriter* log, bool useContentLength,
                               int readBufferSize) const {
    // Unlike the series and instance queries, this one also requires a log. The owner is needed
    // for the study UID in the URL.
    if (!image || !log || !image->getOwner())
        return false;
    const bool json = m_acceptType == 0;
    std::vector<QIDOAnswerPart> parts;
    // Filled by requestParts but not followed: one request is made, without runPages.
    Paging paging;
    if (!requestParts(makeThumbnailUrl(*image->getOwner(), *image), log, useContentLength, readBufferSize,
                      "qido_thumbnail", json, parts, paging))
        return false;
    // An answer without parts returns true and leaves the image as it was; the "not found"
    // exception below is for answers that have parts but no thumbnail.
    if (parts.empty())
        return true;
    bool found = false;
    try {
        readItems(parts, json, dw::qidoLogOf(log), [&](const AnswerItem& item) {
            const auto value = item.first(tags::kServerThumbnail.hexKey());
            if (!value)
                return;
            const std::string jpeg = decodeBase64(*value);
            // An attribute that is present but decodes to nothing is an error of its own. The
            // exception passes the first handler below unchanged, so its text reaches the caller.
            if (jpeg.empty()) {
                dw::writeLine(log, LOG_ERROR, "empty(554110A1)");
                throw ZubReadException("empty(554110A1)");
            }
            setThumbnailFromJpeg(jpeg, image, log);
            found = true;
        });
    } catch (const ZubReadException&) {
        throw;
    } catch (const std::exception& e) {
        // Whatever else went wrong reaches the caller as a ZubReadException with a general text;
        // the detailed cause is found only in the log.
        dw::writeLine(log, LOG_ERROR,
                      std::string(json ? "cannott retrieve thumbnail: " : "cannot retrieve thumbnail: ") +
                          e.what());
        throw ZubReadException("cannot retrieve thumbnail.");
    }
    if (!found) {
        dw::writeLine(log, LOG_ERROR, "not found thumbnail.");
        throw ZubReadException("not found thumbnail.");
    }
    return true;
}

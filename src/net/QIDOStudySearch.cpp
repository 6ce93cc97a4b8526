// The QIDO-RS study search: URL, pages, and the DICOM JSON and Native DICOM Model readers of
// its answers.
#include "net/QIDOClient.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "core/files/LogWriter.h"
#include "core/streams/XmlTreeReader.h"
#include "core/system/StopWatch.h"
#include "dicom/Tags.h"
#include "net/DicomJsonAnswer.h"
#include "net/QIDOAttributes.h"
#include "net/internal/DicomWebExchange.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace dw = dicomweb_detail;
using boost::property_tree::ptree;

namespace {

// Pairs a study attribute with its column. Both readers use the same table, so a row added there
// serves JSON and XML answers alike.
struct StudyAttribute {
    DicomTag tag;
    StudyColumn column;
};

// In the order the columns are filled; the patient name and the modalities have their own
// readers besides.
constexpr std::array<StudyAttribute, 17> kStudyAttributes = {{
    {tags::kStudyDate, StudyColumn::StudyDateReceived},
    {tags::kStudyTime, StudyColumn::StudyTimeReceived},
    {tags::kAccessionNumber, StudyColumn::AccessionNo},
    {tags::kModalitiesInStudy, StudyColumn::ModalityReceived},
    {tags::kReferringPhysicianName, StudyColumn::ReferringPhysician},
    {tags::kPatientID, StudyColumn::PatientId},
    {tags::kPatientBirthDate, StudyColumn::BirthDateReceived},
    {tags::kPatientSex, StudyColumn::Sex},
    {tags::kStudyInstanceUID, StudyColumn::StudyIuid},
    {tags::kStudyID, StudyColumn::StudyId},
    {tags::kNumberOfStudyRelatedSeries, StudyColumn::SeriesCount},
    {tags::kNumberOfStudyRelatedInstances, StudyColumn::ImageCount},
    {tags::kStudyDescription, StudyColumn::StudyDescription},
    {tags::kPatientAge, StudyColumn::AgeReceived},
    {tags::kPatientSize, StudyColumn::HeightReceived},
    {tags::kPatientWeight, StudyColumn::WeightReceived},
    {tags::kRequestingPhysician, StudyColumn::RequestingPhysician},
}};

// One representation of a person name in both encodings: name is the XML element to look for,
// group the index into the groups of a JSON value.
struct NameGroup {
    const char* name;
    DicomJsonValue::Group group;
    StudyColumn column;
};
constexpr std::array<NameGroup, 3> kNameGroups = {{
    {"Alphabetic", DicomJsonValue::kAlphabetic, StudyColumn::Alphabet},
    {"Ideographic", DicomJsonValue::kIdeographic, StudyColumn::Name},
    {"Phonetic", DicomJsonValue::kPhonetic, StudyColumn::Kana},
}};

// Only groups that are present write their column, so a name with just an Alphabetic group fills
// Alphabet and leaves Name and Kana alone. With several name values, a later one overwrites the
// same group.
void readJsonPatientName(StudyInfo& study, const DicomJsonItem& object) {
    for (const DicomJsonValue& name : object.values(tags::kPatientName.hexKey()))
        for (const NameGroup& group : kNameGroups)
            if (name.hasGroup(group.group))
                study.setValue(group.column, std::string(name.groups[group.group]));
}

void readJsonModalities(StudyInfo& study, const DicomJsonItem& object) {
    // Separates a missing attribute, which leaves the column untouched, from one present without
    // values, which sets it to empty text.
    if (!object.find(tags::kModalitiesInStudy.hexKey()))
        return;
    std::string joined;
    for (const DicomJsonValue& modality : object.values(tags::kModalitiesInStudy.hexKey())) {
        // Values are joined with commas and no trailing one: CT and MR become "CT,MR".
        if (!joined.empty())
            joined += ',';
        joined += modality.text;
    }
    study.setValue(StudyColumn::ModalitiesInStudy, std::move(joined));
}

// Walks the table and looks each tag up in the object, so columns are filled in table order
// whatever the order in the answer. An attribute without a value leaves its column as it was.
void readJsonStudy(StudyInfo& study, const DicomJsonItem& object) {
    for (const StudyAttribute& attribute : kStudyAttributes) {
        if (const DicomJsonValue* value = object.first(attribute.tag.hexKey()))
            study.setValue(attribute.column, std::string(value->text));
        // ModalityReceived has just received the first modality only; the full list goes to
        // ModalitiesInStudy at this same point of the order.
        if (attribute.column == StudyColumn::ModalityReceived)
            readJsonModalities(study, object);
    }
    readJsonPatientName(study, object);
}

// The whole element is offered to Name first and the groups follow, so an Ideographic group has
// the last word on Name, while the first result stands if there is none.
void readXmlPatientName(StudyInfo& study, const ptree& element) {
    setColumnFromXml(&study, columnIndex(StudyColumn::Name), element, tags::kPatientName.hexKey());
    const auto personName = element.find("PersonName");
    if (personName == element.not_found())
        return;
    for (const NameGroup& group : kNameGroups) {
        const auto found = personName->second.find(group.name);
        if (found != personName->second.not_found())
            study.setValue(group.column, xmlPersonNameGroup(found->second));
    }
}

// Works the other way round from the JSON reader: it follows the elements in document order and
// searches the table for each tag. Elements with a tag outside the table are passed over.
void readXmlStudy(StudyInfo& study, const ptree& model) {
    for (const auto& [key, element] : model) {
        const std::string tag = xmlTag(element);
        if (tag.empty())
            continue;
        // The patient name has no row in the table because its groups go to three columns, so it
        // is taken out before the search.
        if (tag == tags::kPatientName.hexKey()) {
            readXmlPatientName(study, element);
            continue;
        }
        for (const StudyAttribute& attribute : kStudyAttributes)
            if (tag == attribute.tag.hexKey())
                setColumnFromXml(&study, columnIndex(attribute.column), element, tag);
    }
}

/// The top-level elements of an XML document: its own elements, not comments or declarations.
bool qidoStudySearchIsElement(const std::string& key) {
    // Property tree keys such as "<xmlattr>" and "<xmlcomment>" begin with '<', which no XML
    // element name can.
    return !key.empty() && key.front() != '<';
}

} // namespace

// Parameters are added in a fixed order and left out when unset. Query "PatientID=7", limit 50 and
// offset 100 with all fields wanted give
// "/studies?PatientID=7&includefield=all&limit=50&offset=100".
std::string QIDOClient::makeStudiesUrl(const std::string& query, int limit, int offset) const {
    std::string parameters;
    const auto add = [&parameters](const std::string& parameter) {
        // The first parameter opens the query string with '?', and each later one is joined with
        // '&'.
        parameters += (parameters.empty() ? "?" : "&") + parameter;
    };
    // Inserted exactly as given: the caller must pass it already encoded and without a leading '?'
    // or '&'.
    if (!query.empty())
        add(query);
    if (m_useIncludeFieldAll)
        add("includefield=all");
    if (limit > 0)
        add("limit=" + std::to_string(limit));
    if (offset != 0)
        add("offset=" + std::to_string(offset));
    return dw::withoutTrailingSlashes(m_baseUrl) + "/studies" + parameters;
}

// One part holds the array of all studies on the page. They are appended to the list one by one,
// so an exception at the third item leaves the first two in the list.
int QIDOClient::readStudiesJson(const QIDOAnswerPart& part, ZubRequester* requester, StudyInfoList& list,
                                LogWriter* log, std::size_t room) const {
    LogWriter* const qidoLog = dw::qidoLogOf(log);
    util::StopWatch watch;
    const DicomJsonAnswer answer(part);
    if (qidoLog)
        qidoLog->writeFormat(LOG_DEBUG, "streamcopy elapsed=%9.4f[msec]", watch.getElapsedMsec());
    watch = util::StopWatch();
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // The index equals the number of studies made so far, because each earlier item has added
        // exactly one.
        checkSearchRoom(static_cast<int>(i), room);
        // Held by the unique_ptr until it is complete, so a study whose reading throws is freed
        // and never enters the list.
        auto study = std::make_unique<StudyInfo>(kSourceDicomWeb);
        study->setRequester(requester);
        study->setDicomWeb(m_owner);
        readJsonStudy(*study, answer[i]);
        // Needs the received columns, so it comes after the reader and before the study is handed
        // to the list.
        study->buildDerivedValues();
        list.push_back(study.release());
    }
    if (qidoLog)
        qidoLog->writeFormat(LOG_DEBUG, "analysis elapsed=%9.4f[msec]", watch.getElapsedMsec());
    return static_cast<int>(answer.size());
}

int QIDOClient::readStudiesXml(const std::vector<QIDOAnswerPart>& parts, ZubRequester* requester,
                               StudyInfoList& list, LogWriter* log, std::size_t room) const {
    const util::StopWatch watch;
    checkXmlPartCount(parts.size());
    // Counts studies over all parts, not parts: a document adds one study for each of its
    // top-level elements, and the room check needs the running total.
    int made = 0;
    for (const QIDOAnswerPart& part : parts) {
        const ptree document = XmlTreeReader::read(part, kXmlPartBounds);
        for (const auto& [key, model] : document) {
            if (!qidoStudySearchIsElement(key))
                continue;
            checkSearchRoom(made, room);
            auto study = std::make_unique<StudyInfo>(kSourceDicomWeb);
            study->setRequester(requester);
            study->setDicomWeb(m_owner);
            readXmlStudy(*study, model);
            study->buildDerivedValues();
            list.push_back(study.release());
            ++made;
        }
    }
    if (LogWriter* qidoLog = dw::qidoLogOf(log))
        qidoLog->writeFormat(LOG_DEBUG, "streamcopy and analysis elapsed=%9.4f[msec]",
                             watch.getElapsedMsec());
    return made;
}

int QIDOClient::readStudies(const std::vector<QIDOAnswerPart>& parts, ZubRequester* requester,
                            StudyInfoList& list, LogWriter* log, std::size_t room) const {
    // Covers front() below, which needs at least one part. For JSON any further parts are ignored,
    // while XML reads them all.
    if (parts.empty())
        return 0;
    return m_acceptType == 0 ? readStudiesJson(parts.front(), requester, list, log, room)
                             : readStudiesXml(parts, requester, list, log, room);
}

bool QIDOClient::searchStudies(ZubRequester* requester, StudyInfoList& list, const std::string& query,
                               LogWriter* log, bool useContentLength, int readBufferSize, int limit,
                               int offset) const {
    const bool json = m_acceptType == 0;
    // Each page repeats the same query and limit; only the offset changes.
    return runPages(offset, log, [&](int pageOffset, Paging& paging, int& made, std::size_t room) {
        std::vector<QIDOAnswerPart> parts;
        if (!requestParts(makeStudiesUrl(query, limit, pageOffset), log, useContentLength, readBufferSize,
                          "qido_study", json, parts, paging))
            return false;
        if (parts.empty())
            return true;
        try {
            // Set only when the whole page has been read. If a reader throws, made keeps its
            // value, although studies finished before that are already in the list.
            made = readStudies(parts, requester, list, log, room);
        } catch (const boost::property_tree::ptree_bad_path&) {
            // ptree_bad_path is itself a std::exception, so its handler has to stand first or the
            // general one would take it.
            dw::writeLine(log, LOG_ERROR, "invalid path");
            return false;
        } catch (const std::exception& e) {
            dw::writeLine(log, LOG_ERROR, std::string("analysis error: ") + e.what());
            return false;
        }
        return true;
    });
}

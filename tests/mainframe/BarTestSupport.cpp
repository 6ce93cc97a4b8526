/*
 * Drives the search bar through its field values and records the query that each search source
 * builds. BarApp starts the application on a temporary folder and hands out bars, fillBar puts a
 * test's input into them, and RecordingDocument offers a request to each source in turn and keeps
 * the conditions of those that accept it. Bars get a raw pointer to the application, so the BarApp
 * must outlive them.
 */
#include "BarTestSupport.h"

#include <stdexcept>

#include "core/text/TextUtil.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/search/DicomPeerSource.h"
#include "mainframe/search/HistoryServerSource.h"
#include "mainframe/search/LocalDatabaseSource.h"
#include "mainframe/search/MainServerSource.h"
#include "mainframe/search/QidoServerSource.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

namespace kytest {

// Finds a key by its exact name; the table ends at the row with a null name. The result points
// into the table, so the caller must not delete it, and it is null for an unknown name.
const ExtraKeyInfo* extraKey(const std::string& name) {
    for (const ExtraKeyInfo* row = getExtraKeyTable(); row->name != nullptr; ++row) {
        if (row->name == name)
            return row;
    }
    return nullptr;
}

void fillBar(SearchBar& bar, const BarInput& in) {
    bar.fields.texts[SearchBar::kDateFrom] = in.from;
    bar.fields.texts[SearchBar::kDateTo] = in.to;
    bar.fields.texts[SearchBar::kPatientId] = in.ids;
    bar.fields.texts[SearchBar::kPatientName] = in.names;
    bar.fields.texts[SearchBar::kAccessionNo] = in.accession;
    bar.fields.dateKindSelection = in.dateKind;
    // The value is written only together with a key; without one, both fields keep what they had.
    if (in.extraKey != nullptr) {
        bar.fields.extraKeys[0] = extraKey(in.extraKey);
        bar.fields.texts[SearchBar::kExtraValue1] = in.extraValue;
    }
    // Null means the bar gets no boxes, which differs from boxes with an empty choice. The boxes
    // are created before any is checked, and the bar then takes ownership.
    if (in.modalities != nullptr) {
        auto boxes = std::make_unique<ModalityCheckBoxList>();
        boxes->createCheckBoxes(nullptr, {0, 0, 400, 40}, std::string("CT/MR/Chest|CR-CHEST"));
        boxes->setCheckedModalities(in.modalities);
        bar.setModalityBoxes(std::move(boxes), nullptr);
    }
}

bool RecordingDocument::isHistoryServer(const ZubRequester& requester) const {
    return history.count(requester.getName()) != 0;
}

// Each call replaces the history servers of the one before. isHistoryServer later compares these
// names with the requester's.
void RecordingDocument::setServerQuery(bool on, const std::string& names) {
    serverQuery = on;
    history.clear();
    for (const std::string& name : util::tokenizeNoEmpty(names, ","))
        history.insert(name);
}

void RecordingDocument::setServerCondition(ZubRequester& requester, const std::string& where) {
    server[requester.getName()] = where;
}

// Records are cleared first, so nothing from an earlier search remains. Each source is queried
// only after its prepare accepted the request.
bool RecordingDocument::search(const SearchRequest& given) {
    clearConditions();
    request = given;
    LocalDatabaseSource localSource;
    if (localSource.prepare(given, *this))
        local = localSource.query();
    MainServerSource mainSource;
    // The null check comes first because the server is dereferenced for both the query and the
    // record.
    if (given.sources.mainServer != nullptr && mainSource.prepare(given, *this))
        recordServer(*given.sources.mainServer, mainSource.query(*given.sources.mainServer));
    for (ZubRequester* server : given.sources.subServers) {
        // One server at a time: what the history source wrote is seen server by server.
        SearchRequest one = given;
        // Only the copy is narrowed to one server; the request as given stays whole for the
        // sources that follow.
        one.sources.subServers = {server};
        HistoryServerSource historySource(nullptr);
        if (historySource.prepare(one, *this))
            recordServer(*server, historySource.query(*server));
    }
    DicomPeerSource dicomSource;
    if (dicomSource.prepare(given, *this))
        dicom = *dicomSource.query();
    QidoServerSource qidoSource;
    if (qidoSource.prepare(given, *this))
        qido = *qidoSource.query();
    return doSearch();
}

// Records are kept by server name and overwrite a text that setServerCondition stored under the
// same name.
void RecordingDocument::recordServer(const ZubRequester& requester, const ImageServerQuery& query) {
    server[requester.getName()] = query.where;
    second[requester.getName()] = query.secondWhere;
    ids[requester.getName()] = query.patientIds;
}

// The settings follow the INSTANCE line, so lines before their first section header belong to
// [GENERAL]. The file must exist before InitInstance runs.
BarApp::BarApp(const std::string& settings)
    : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
    writeFile(m_dir.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=T\n" + settings);
    // Installed before the application is created, so boxes shown during its start are recorded
    // too and answered with OK.
    platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
        messageBoxes.push_back(text);
        return platform::kIdOk;
    });
    m_app = std::make_unique<KyApp>(1, 1);
    if (!m_app->InitInstance())
        throw std::runtime_error("the test application did not start");
}

// The application goes first, while its message boxes are still caught. The handler is removed
// next because it captures this object.
BarApp::~BarApp() {
    m_app.reset();
    platform::setMessageBoxHandler({});
}

std::unique_ptr<SearchBar> BarApp::makeBar() {
    auto bar = std::make_unique<SearchBar>();
    bar->setApp(m_app.get());
    for (const int id :
         {SearchBar::kPatientId, SearchBar::kPatientName, SearchBar::kAccessionNo, SearchBar::kExtraKey1,
          SearchBar::kExtraValue1, SearchBar::kExtraKey2, SearchBar::kExtraValue2, SearchBar::kDateFrom,
          SearchBar::kDateTo, SearchBar::kDateKind, SearchBar::kModalityPlace, SearchBar::kClear,
          SearchBar::kSearch, SearchBar::kSearchByPatient, SearchBar::kDetailSearch, SearchBar::kExit})
        bar->fields.texts[id] = "";
    // The value lists show only for keys with fixed values.
    bar->fields.texts[SearchBar::kExtraList1] = "";
    bar->fields.texts[SearchBar::kExtraList2] = "";
    bar->fields.hidden = {SearchBar::kExtraList1, SearchBar::kExtraList2, SearchBar::kModalityPlace};
    return bar;
}

} // namespace kytest

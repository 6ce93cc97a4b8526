/*
 * Puts the document and the search bar behind one set of calls. Conditions, sources, results and
 * the current study go straight to the document, which needs no bar for them. Calls that read or
 * fill the bar's fields go through readyBar(), which runs a one-time maker so that the bar's form
 * can wait until its first need; createBar() gives the bar that form and cancels a maker still
 * waiting. Requested studies are opened by the installed opener, or from the document's own list
 * when there is none.
 */
#include "app/ClientSearch.h"

#include <QMenu>
#include <QWidget>

#include "controls/CCoolMenu.h"
#include "core/settings/IniFile.h"
#include "lists/RequestedStudies.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

namespace {

/// A source's names as the viewer's option takes them: " /Dicom \"A,B\"", nothing when none.
std::string namedSource(const char* option, const std::string& names) {
    return names.empty() ? std::string() : std::string(" /") + option + " \"" + names + "\"";
}

} // namespace

/// The document's studies in its order, as the rows a request opens when no study pane lists
/// them: nothing to select or scroll, the viewer gets the studies all the same.
class ClientSearch::DocumentRows : public RequestedStudyList {
public:
    DocumentRows(KyClientDoc& document, KyClientApp& app) : m_document(document), m_app(app) {}

    int rowCount() const override { return static_cast<int>(m_document.getStudies().size()); }
    const StudyInfo& rowStudy(int row) const override { return *m_document.getStudies().at(row); }
    void setRowState(int, bool, bool) override {}
    // The cast only undoes the const that rowStudy() adds, as the document holds its studies
    // through non-const pointers.
    void showImage(const StudyInfo& study, bool following, const RequestOption& request) override {
        m_document.showImage(const_cast<StudyInfo*>(&study), nullptr, nullptr, following, &request, true);
    }
    void updateRow(int) override {}
    void selectStudyAt(int row) override {
        StudyInfo* study = m_document.getStudies().at(row);
        m_document.selectStudy(study);
        m_document.showImage(study, nullptr, nullptr, false, nullptr, true);
    }
    void bringMainWindowToFront() override {}
    void requestActivation() override {}
    std::string exceptionModalities() const override {
        // A missing settings file reads the same as a missing entry: an empty string.
        const IniFile* local = m_app.getIniFile(1);
        return local != nullptr ? local->getString("RECV_REQUEST", "EXCEPTION_MODALITY", "") : std::string();
    }

private:
    KyClientDoc& m_document;
    KyClientApp& m_app;
};

// The popup hook captures the application by reference, so the application must outlive the bar.
// The icon menu is fetched anew for each popup, and without one the popup stays as it is. The bar
// object exists from here on, but its form waits for createBar().
ClientSearch::ClientSearch(KyClientApp& app)
    : m_document(std::make_unique<KyClientDoc>(&app)), m_bar(std::make_unique<SearchBar>()) {
    m_bar->setClientApp(&app);
    // The presets and tools menus are drawn as the main window's other menus.
    m_bar->preparePopup = [&app](QMenu& popup) {
        if (CCoolMenu* icons = app.getIconMenu()) {
            icons->attach(&popup);
        }
    };
    m_bar->setView(m_document.get());
}

ClientSearch::~ClientSearch() = default;

bool ClientSearch::createBar(QWidget* parent, std::function<void(int)> commands) {
    // A maker still waiting is dropped first, since this call does its work and a later readyBar()
    // must not build the form again. It is not put back when create() fails.
    m_barMaker = nullptr;
    m_bar->setCommandTarget(std::move(commands));
    if (!m_bar->create(parent)) {
        return false;
    }
    // A bar made anew (at its first need, or after the user settings) shows the destinations'
    // state at once.
    m_bar->updateExtraKeyState();
    return true;
}

// The maker is moved out and cleared before it runs, so calls that reach readyBar() from inside it
// get the bar at once instead of recursing. The bar is returned even if its form could not be
// made, which is why buttonRect() tests form() for null.
SearchBar& ClientSearch::readyBar() const {
    if (m_barMaker) {
        const std::function<void()> maker = std::move(m_barMaker);
        m_barMaker = nullptr;
        maker();
    }
    return *m_bar;
}

void ClientSearch::loadSearchSettings() {
    m_document->loadSearchSettings();
}

void ClientSearch::saveSearchSettings() {
    m_document->saveSearchSettings();
}

void ClientSearch::loadUserSearchRules() {
    m_document->loadSearchModalities();
    m_document->loadExclusionSwitch();
}

// Goes to the document alone, without making the bar; the overload with keepPatient works through
// the bar.
void ClientSearch::clearConditions() {
    m_document->clearConditions();
}

void ClientSearch::setLocalCondition(const std::string& where) {
    m_document->setLocalCondition(where);
}

void ClientSearch::setServerConditionForAll(const std::string& where) {
    m_document->setServerConditionForAll(where);
}

void ClientSearch::setDicomCondition(const QueryCondition& condition) {
    m_document->setDicomCondition(condition);
}

void ClientSearch::setQidoCondition(const QIDOQueryCondition& condition) {
    m_document->setQidoCondition(condition);
}

bool ClientSearch::doSearch() {
    return m_document->doSearch();
}

bool ClientSearch::showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) {
    return m_document->showSeriesByUID(seriesUid, sopUid);
}

// Each option starts with a space, so the texts join without a separator. A local query with the
// DICOM names A,B in sub-series mode gives /Local /Dicom "A,B" /SubSeries, while sub-series mode
// without a source gives an empty string.
std::string ClientSearch::sourceOptions() const {
    std::string options;
    if (m_document->isLocalQuery()) {
        options += " /Local";
    }
    if (m_document->isServerQuery()) {
        options += " /Server";
    }
    options += namedSource("History", m_document->getHistoryServerNames());
    options += namedSource("Dicom", m_document->getDicomServerNames());
    options += namedSource("Qido", m_document->getQidoServerNames());
    if (!options.empty() && m_document->isSubSeriesMode()) {
        options += " /SubSeries";
    }
    return options;
}

std::size_t ClientSearch::studyCount() const {
    return m_document->getStudies().size();
}

bool ClientSearch::isSearchDone() const {
    return m_document->isSearchDone();
}

void ClientSearch::clearSelection() {
    m_document->clearSelection(true);
}

StudyListHold ClientSearch::holdStudies() {
    return m_document->holdStudies();
}

bool ClientSearch::isAnyPatients() const {
    return m_document->isAnyPatients();
}

void ClientSearch::setAnyPatients(bool on) {
    m_document->setAnyPatients(on);
}

bool ClientSearch::isSubSeriesMode() const {
    return m_document->isSubSeriesMode();
}

void ClientSearch::setSubSeriesMode(bool on) {
    m_document->setSubSeriesMode(on);
}

std::string ClientSearch::searchServerText() const {
    return m_document->getSearchServerText();
}

SearchDocument* ClientSearch::searchDocument() {
    return m_document.get();
}

// The values fill SearchSourceChoice by position, so reordering its members would silently swap
// sources, for example two of the three name lists.
MainDialogs::SearchSourceChoice ClientSearch::searchSources() const {
    return {m_document->isLocalQuery(), m_document->isServerQuery(), m_document->getHistoryServerNames(),
            m_document->getDicomServerNames(), m_document->getQidoServerNames()};
}

// The history names travel with the server switch in one call, so a caller changing one of them
// has to fill in the other as well.
void ClientSearch::setSearchSources(const MainDialogs::SearchSourceChoice& choice) {
    m_document->setLocalQuery(choice.local);
    m_document->setServerQuery(choice.server, choice.history);
    m_document->setDicomServers(choice.dicom);
    m_document->setQidoServers(choice.qido);
}

bool ClientSearch::openTargetList(const std::string& path) {
    return m_document->openTargetList(path, false);
}

bool ClientSearch::applyRequest(RequestOption& request, bool newRequest) {
    return readyBar().applyRequest(request, newRequest);
}

// Runs the search through the bar, making it if need be, whereas doSearch() goes directly to the
// document.
bool ClientSearch::search() {
    return readyBar().search();
}

void ClientSearch::clearConditions(bool keepPatient) {
    readyBar().clearConditions(keepPatient);
}

void ClientSearch::updateExtraKeyState() {
    // A bar not made yet takes the state when it is made (createBar).
    m_bar->updateExtraKeyState();
}

// An installed opener takes the whole request over. Without one the document's studies serve as
// rows, and that adapter lives only until the call returns.
int ClientSearch::openRequestedStudies(const RequestOption& request, int multiStudyMax, int multiStudyMode) {
    if (m_requestOpener) {
        return m_requestOpener(request, multiStudyMax, multiStudyMode);
    }
    DocumentRows rows(*m_document, *m_document->getApp());
    return requested::openRequestedStudies(rows, request, multiStudyMax, multiStudyMode);
}

void ClientSearch::setDayRange(int which) {
    readyBar().setDayRange(which);
}

// 1 means the first button and any other number, 0 included, the second.
std::string ClientSearch::dayButtonText(int which) const {
    return readyBar().getItemText(which == 1 ? SearchBar::kDay1 : SearchBar::kDay2);
}

std::string ClientSearch::patientId() const {
    return readyBar().getPatientIdText();
}

// False means no current study and leaves patientId as it was. A study with an empty ID still
// gives true, and the bar's own field, which patientId() reads, plays no part.
bool ClientSearch::currentPatientId(std::string& patientId) const {
    const StudyInfo* study = m_document->getCurrentStudy();
    if (study == nullptr) {
        return false;
    }
    patientId = study->getValue(StudyColumn::PatientId).str();
    return true;
}

bool ClientSearch::loadSeries(StudyInfo& study) {
    return m_document->loadSeries(&study);
}

void ClientSearch::setPatientId(const std::string& text) {
    readyBar().setPatientId(text);
}

std::string ClientSearch::fromDate() const {
    return readyBar().getFromDate(false);
}

std::string ClientSearch::toDate() const {
    return readyBar().getToDate(false);
}

void ClientSearch::setDates(const std::string& from, const std::string& to) {
    readyBar().setFromDateText(from);
    readyBar().setToDateText(to);
}

// Gives the button's screen rectangle: an 80 by 24 button at (200, 40) yields 200, 40, 280, 64. A
// missing form, an unknown id or a hidden button gives false and leaves rect untouched.
bool ClientSearch::buttonRect(int buttonId, platform::gfx::RECT& rect) const {
    const SearchBarForm* form = readyBar().form();
    const QWidget* button = form != nullptr ? form->control(buttonId) : nullptr;
    if (button == nullptr || !button->isVisible()) {
        return false;
    }
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    rect = {topLeft.x(), topLeft.y(), topLeft.x() + button->width(), topLeft.y() + button->height()};
    return true;
}

void ClientSearch::storeToPreset(SearchPreset& preset) {
    readyBar().storeToPreset(preset);
}

void ClientSearch::applyPreset(const SearchPreset& preset) {
    readyBar().applyPreset(&preset);
}

void ClientSearch::clearExtraConditions() {
    readyBar().clearExtraConditions();
}

bool ClientSearch::fillStudyFromConditions(StudyInfo& study) {
    return readyBar().fillStudyFromConditions(study);
}

// The rectangle only tests that the button is visible; its coordinates are not passed on. Any id
// other than kPresets opens the tools menu, and on false the menu is given up unshown.
bool ClientSearch::showMenuAtButton(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) {
    platform::gfx::RECT button{};
    if (!buttonRect(buttonId, button)) {
        return false;
    }
    if (buttonId == SearchBar::kPresets) {
        readyBar().showPresetMenu(std::move(menu));
    } else {
        readyBar().showToolsMenu(std::move(menu));
    }
    return true;
}

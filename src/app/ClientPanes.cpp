/*
 * Builds the study and series panes on demand and passes requests, commands and document hints on
 * to them. Requests that need a widget go through ready(), which runs the one-time hook, makes the
 * panes if the hook has not, and then creates controls asked for earlier. Calls that merely
 * refresh or measure test isMade() instead, so they leave unmade panes unmade. The splitter and
 * both views are raw pointers into the widget tree under the area, whoever owns that tree at the
 * moment.
 */
#include "app/ClientPanes.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ClientListHost.h"
#include "controls/Splitter2Wnd.h"
#include "lists/SeriesListCtrl.h"
#include "lists/SeriesView.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "lists/TargetListDlg.h"
#include "mainframe/FilterWnd.h"
#include "mainframe/KyClientDoc.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"

namespace {

/// The splitter as the main window makes it: stacked with the sized pane below, not fixed, a
/// gap of 7 pixels and a first size of 110.
constexpr int kStackedSizedBelow = 1;
constexpr int kGap = 7;
constexpr int kFirstSeriesHeight = 110;
constexpr int kLeastSeriesHeight = 2;

// Both ends count, so 101 to 104 pass and the destruction notice 1 does not. The test relies on
// consecutive hint numbers: a new hint outside the range would be dropped.
bool isDocumentHint(std::intptr_t hint) {
    return hint >= KyClientDoc::kHintStudyList && hint <= KyClientDoc::kHintSelectionCleared;
}

} // namespace

ClientPanes::ClientPanes(ClientListHost& host, KyClientDoc& document) : m_host(host), m_document(document) {
    m_document.observers.push_back(this);
}

void ClientPanes::make() {
    m_area = std::make_unique<QWidget>();
    m_area->setObjectName(QStringLiteral("ClientPanes"));
    auto* layout = new QVBoxLayout(m_area.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter =
        new Splitter2Wnd([this](QWidget* parent) { return m_studyView = new StudyView(m_host, parent); },
                         [this](QWidget* parent) { return m_seriesView = new SeriesView(m_host, parent); },
                         kStackedSizedBelow, false, kGap, kFirstSeriesHeight);
    m_splitter->create(m_area.get(), kPaneId);
    m_splitter->createViews();
    layout->addWidget(m_splitter);
    // Dialogs set before the panes existed reached only the host, so they are set again now that
    // m_studyView can take them.
    if (m_studyDialogs != nullptr) {
        setStudyDialogs(m_studyDialogs);
    }
}

// The order matters: hook first, then the panes, then the waiting controls. The hook may make the
// panes itself by taking the area, which is why isMade() is tested only after it.
void ClientPanes::ready() {
    if (m_firstUse) {
        // The hook is moved out and cleared before it runs, so a call from inside it that comes
        // back to ready() does not start it a second time.
        const std::function<void()> firstUse = std::move(m_firstUse);
        m_firstUse = nullptr;
        firstUse();
    }
    if (!isMade()) {
        make();
    }
    if (m_controlsWanted) {
        createControls(m_seriesHeight);
    }
}

QWidget* ClientPanes::area() {
    ready();
    return m_area.get();
}

// Ownership leaves with the returned pointer, and area() gives null until adoptArea() brings it
// back. m_splitter and the views keep pointing into the released tree and isMade() stays true, so
// the tree must not be deleted before it is taken back.
QWidget* ClientPanes::releaseArea() {
    // The form that takes the area makes the controls once it holds it.
    if (!isMade()) {
        make();
    }
    return m_area.release();
}

StudyView* ClientPanes::studyView() {
    ready();
    return m_studyView;
}

SeriesView* ClientPanes::seriesView() {
    ready();
    return m_seriesView;
}

ClientPanes::~ClientPanes() {
    auto& observers = m_document.observers;
    observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
    m_targetList.reset();
}

void ClientPanes::setStudyDialogs(StudyDialogs* dialogs) {
    m_studyDialogs = dialogs;
    m_host.setStudyDialogs(dialogs);
    if (isMade()) {
        m_studyView->setDialogs(dialogs);
    }
}

void ClientPanes::createControls(int seriesHeight) {
    m_seriesHeight = seriesHeight;
    m_controlsWanted = !isMade();
    if (m_controlsWanted) {
        return;
    }
    m_studyView->createControls();
    m_seriesView->createControls();
    m_document.setListControls(m_studyView->listCtrl(), m_seriesView->listCtrl());
    // A requested 0 becomes 2 here, while m_seriesHeight keeps the raw value.
    m_splitter->setPaneSize(std::max(seriesHeight, kLeastSeriesHeight));
    m_splitter->layoutPanes(true);
}

void ClientPanes::update(Subject*, std::intptr_t parameter, int) {
    // The document's destruction notice (parameter 1) is no hint for the panes.
    if (!isDocumentHint(parameter)) {
        return;
    }
    const int hint = static_cast<int>(parameter);
    ready();
    m_studyView->onUpdate(hint);
    m_seriesView->onUpdate(hint);
}

// ---- the study list for the main window ----------------------------------------------------

int ClientPanes::selectStudyByUID(const std::string& studyUid) {
    ready();
    return m_studyView->selectStudyByUID(studyUid);
}

// Looks for the first row with this accession number and selects through the study's UID, so the
// result is whatever selectStudyByUID() returns. An empty number gives -1 at once, since it would
// otherwise match a study that has none.
int ClientPanes::selectStudyByAccession(const std::string& accessionNumber) {
    ready();
    const StudyListCtrl* list = m_studyView->listCtrl();
    if (list == nullptr || accessionNumber.empty()) {
        return -1;
    }
    for (int row = 0; row < list->getItemCount(); ++row) {
        const auto* study = static_cast<const StudyInfo*>(list->getItemData(row));
        if (study != nullptr && study->getValue(StudyColumn::AccessionNo) == accessionNumber) {
            return m_studyView->selectStudyByUID(study->getValue(StudyColumn::StudyIuid).str());
        }
    }
    return -1;
}

int ClientPanes::selectNextStudy() {
    ready();
    return m_studyView->selectNextStudy();
}

int ClientPanes::selectPrevStudy() {
    ready();
    return m_studyView->selectPrevStudy();
}

// Does not call ready(), so the caller must have done so: m_studyView is dereferenced at once. A
// missing list control ends the loop before its first pass and gives -1, as does an unknown UID.
int ClientPanes::rowOfStudy(const std::string& studyUid) const {
    const StudyListCtrl* list = m_studyView->listCtrl();
    for (int row = 0; list != nullptr && row < list->getItemCount(); ++row) {
        const auto* study = static_cast<const StudyInfo*>(list->getItemData(row));
        if (study != nullptr && study->getValue(StudyColumn::StudyIuid) == studyUid) {
            return row;
        }
    }
    return -1;
}

bool ClientPanes::refreshStudy(const std::string& studyUid) {
    ready();
    const int row = rowOfStudy(studyUid);
    if (row < 0) {
        return false;
    }
    StudyListCtrl* list = m_studyView->listCtrl();
    if (!m_document.refreshStudy(static_cast<StudyInfo*>(list->getItemData(row)))) {
        return false;
    }
    return list->updateItem(row, -1);
}

// ---- the panes as command targets ------------------------------------------------------------

bool ClientPanes::seriesIsActive() const {
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (m_seriesView->isAncestorOf(focus) || m_studyView->isAncestorOf(focus))) {
        return m_seriesView->isAncestorOf(focus);
    }
    return m_seriesActive;
}

bool ClientPanes::onPaneCommand(unsigned id) {
    ready();
    const int command = static_cast<int>(id);
    if (command == cmd::kThumbnails) {
        m_seriesView->setShowThumbnails(!m_seriesView->showsThumbnails());
        return true;
    }
    // The active view first, as the frame routes a command to its active view.
    if (seriesIsActive() && m_seriesView->onCommand(command)) {
        return true;
    }
    return m_studyView->onCommand(command);
}

// Asks the views in the same order as onPaneCommand(), so an item shows the state of the view that
// would be offered the command first. On false, enabled and checked are left as they came in.
bool ClientPanes::paneCommandState(unsigned id, bool& enabled, bool& checked) {
    ready();
    const int command = static_cast<int>(id);
    if (command == cmd::kThumbnails) {
        enabled = true;
        checked = m_seriesView->showsThumbnails();
        return true;
    }
    if (command == cmd::kTargetList) {
        enabled = true;
        checked = m_targetList != nullptr && m_targetList->isVisible();
        return true;
    }
    studyview::CommandState state;
    if (seriesIsActive()) {
        state = m_seriesView->commandState(command);
    }
    if (!state.known) {
        state = m_studyView->commandState(command);
    }
    if (!state.known) {
        return false;
    }
    enabled = state.enabled;
    checked = state.checked;
    return true;
}

std::vector<StudyInfo*> ClientPanes::selectedStudies() {
    ready();
    std::vector<StudyInfo*> studies;
    if (StudyListCtrl* list = m_studyView->listCtrl()) {
        for (int row : list->getSelectedRows()) {
            if (auto* study = static_cast<StudyInfo*>(list->getItemData(row))) {
                studies.push_back(study);
            }
        }
    }
    return studies;
}

std::vector<std::string> ClientPanes::selectedStudyUids() {
    ready();
    std::vector<std::string> uids;
    m_studyView->getSelectedStudyUIDs(uids);
    return uids;
}

void ClientPanes::reselectStudies(std::vector<std::string> uids) {
    ready();
    m_studyView->selectStudiesByUID(uids);
}

// With toggle set, successive calls show, hide and show the same window again, refreshing its list
// before each show. Without it an open window is refreshed and shown.
void ClientPanes::showTargetList(bool toggle) {
    ready();
    // A window dropped while busy is replaced here once it is free. If it is still busy, the old
    // one is used again and the flag stays set for a later call.
    if (m_targetListDropped && m_targetList && !m_targetList->isBusy()) {
        m_targetList.reset();
        m_targetListDropped = false;
    }
    if (!m_targetList) {
        m_targetList = std::make_unique<TargetListDlg>(nullptr, m_host);
        if (!m_targetList->create()) {
            // A window that failed to be created is thrown away, so the next call tries afresh.
            m_targetList.reset();
            return;
        }
    } else if (toggle && m_targetList->isVisible()) {
        m_targetList->hide();
        return;
    }
    m_targetList->refreshList();
    m_targetList->show();
}

void ClientPanes::recreateFilterBar() {
    // Unmade panes get the bar and its text when they are made.
    if (!isMade()) {
        return;
    }
    m_studyView->recreateFilterWnd();
    m_studyView->layoutControls();
}

void ClientPanes::setDestinationText(const std::string& text) {
    // Unmade panes get the bar and its text when they are made.
    if (!isMade()) {
        return;
    }
    if (FilterWnd* bar = m_studyView->filterBar()) {
        bar->updateToolButtons();
        bar->setDestinationText(text);
    }
}

void ClientPanes::dropTargetList() {
    // A settings change heard while the window asks for a file or shows a box would delete it
    // under the command that asked: it goes at the next show instead.
    if (m_targetList && m_targetList->isBusy()) {
        m_targetList->hide();
        m_targetListDropped = true;
        return;
    }
    m_targetList.reset();
    m_targetListDropped = false;
}

void ClientPanes::updateToolButtons() {
    if (!isMade()) {
        return;
    }
    if (FilterWnd* bar = m_studyView->filterBar()) {
        bar->updateToolButtons();
    }
}

// Gives screen coordinates, and leaves x and y alone when it returns false. A button 24 pixels
// high with its top left at (100, 50) gives (100, 74).
bool ClientPanes::destinationButtonCorner(int& x, int& y) {
    ready();
    const FilterWnd* bar = m_studyView->filterBar();
    const QWidget* button = bar != nullptr ? bar->findToolItem(cmd::kSearchDestinations) : nullptr;
    if (button == nullptr) {
        return false;
    }
    // The left and bottom of the button's window rectangle.
    const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
    x = corner.x();
    y = corner.y();
    return true;
}

void ClientPanes::activateStudyList() {
    ready();
    m_studyView->activateWindow();
    if (StudyListCtrl* list = m_studyView->listCtrl()) {
        list->setFocus();
    }
}

// Does not make the panes. Before they exist it answers with the height waiting in m_seriesHeight,
// where a 0 reads as 2, or with 110 when createControls() has not been called yet.
int ClientPanes::seriesPaneHeight() const {
    if (!isMade()) {
        return m_controlsWanted ? std::max(m_seriesHeight, kLeastSeriesHeight) : kFirstSeriesHeight;
    }
    // A pane never shown (the client runs hidden) was never laid out: its height is the one
    // the splitter remembers.
    return m_seriesView->isVisible() ? m_seriesView->height() : m_splitter->paneSize();
}

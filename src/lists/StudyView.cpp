/*
 * Puts the filter bar above the study list and carries out commands on the selected studies. Keys
 * and double clicks in the list come back through the command sink to onCommand(), which holds the
 * studies alive while a command runs. A filter change is stored in the list and followed by
 * refreshList(), which reloads the rows and renews the status text and the filter description.
 * Selection changes are gathered into one posted update that tells the host which study is
 * current. The list exists only after createControls().
 */
#include "lists/StudyView.h"

#include <QCursor>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>

#include "core/desktop/WindowUtil.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "lists/RequestedStudies.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyListHost.h"
#include "lists/StudyTransfers.h"
#include "mainframe/FilterWnd.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/WindowMessages.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"

namespace {

constexpr int kStatusCountPane = 1;
constexpr int kStatusSecondPane = 2;
/// The target list window refreshes.
constexpr unsigned kRefreshTargetList = platform::ipc::WM_USER + 51;
/// The main window's activation request.
constexpr unsigned kActivateMainWindow = platform::ipc::WM_USER + 18;

} // namespace

/// The list rows as opening a request's studies sees them.
class StudyView::RequestedRows : public RequestedStudyList {
public:
    explicit RequestedRows(StudyView& view) : m_view(view) {}
    int rowCount() const override { return m_view.m_list ? m_view.m_list->getItemCount() : 0; }
    // The study is dereferenced unchecked, so the row must lie below rowCount().
    const StudyInfo& rowStudy(int row) const override { return *m_view.studyAt(row); }
    void setRowState(int row, bool selected, bool focused) override {
        QItemSelectionModel* selection = m_view.m_list->selectionModel();
        const QModelIndex index = m_view.m_list->model()->index(row, 0);
        // Selection and focus are set apart: this touches the selected state of one row and leaves
        // the other rows alone.
        selection->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
        if (focused) {
            // NoUpdate moves the focus without changing the selection just made.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_view.m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
        }
    }
    void showImage(const StudyInfo& study, bool following, const RequestOption& request) override {
        // The rows hold the host's own modifiable studies, as studyAt() returns them; the
        // interface merely passes them as const, so the cast restores what was there.
        m_view.m_host.showRequestedStudy(const_cast<StudyInfo*>(&study), following, request);
    }
    void updateRow(int row) override { m_view.m_list->updateItem(row, -1); }
    void selectStudyAt(int row) override { m_view.selectStudyAt(row); }
    void bringMainWindowToFront() override { m_view.m_host.bringMainWindowToFront(); }
    void requestActivation() override { m_view.m_host.postMainMessage(kActivateMainWindow); }
    std::string exceptionModalities() const override {
        return m_view.m_host.localIni().getValue("RECV_REQUEST", "EXCEPTION_MODALITY", "");
    }

private:
    StudyView& m_view;
};

StudyView::StudyView(StudyListHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    setObjectName(QStringLiteral("StudyView"));
}

StudyView::~StudyView() {
    // The bar and the list go before the view's own children.
    m_filterBar.reset();
    // The list's destructor saves its column widths through the host, so the host must still be
    // alive at this point.
    m_list.reset();
}

void StudyView::makeFilterBar() {
    // The old bar goes first, so that two bars are not children of the view at the same time.
    m_filterBar.reset();
    m_filterBar = std::make_unique<FilterWnd>(this, m_host);
    m_filterBar->setTextSink([this](const std::string& text) { onTextFilter(text); });
    m_filterBar->create();
    // The height the bar has after create() is kept, because layoutControls() gives the bar this
    // same height at each resize.
    m_filterBarHeight = m_filterBar->height();
}

void StudyView::createControls() {
    makeFilterBar();
    m_filterBar->setFilterDescription("");
    m_filterBar->setDestinationText("");

    // Destroying an old list first makes it write its column widths, which the new list then reads
    // in create(). Replacing it in one step would build the new list before the old widths were
    // saved.
    m_list.reset();
    m_list = std::make_unique<StudyListCtrl>(m_host);
    m_list->create(this, rect(), kListId);
    m_list->setCommandSink([this](int command) { onCommand(command); });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list.get(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { onListRightClick(position); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    layoutControls();
}

bool StudyView::recreateFilterWnd() {
    makeFilterBar();
    // A new bar does not know the filters in force, so their description is taken from the list
    // again.
    m_filterBar->setFilterDescription(m_list ? m_list->getFilterText() : std::string());
    return true;
}

void StudyView::layoutControls() {
    if (!m_list) {
        return;
    }
    int top = 0;
    if (m_filterBar) {
        m_filterBar->setGeometry(0, 0, width(), m_filterBarHeight);
        m_filterBar->show();
        top = m_filterBarHeight;
    }
    // The list gets what the bar leaves over. A view 20 high under a bar of 30 would give -10, so
    // the height is held at 0.
    m_list->setGeometry(0, top, width(), std::max(0, height() - top));
}

void StudyView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void StudyView::refreshList() {
    if (!m_list) {
        return;
    }
    // The reload comes first because the count and the filter description below are read from the
    // list as it stands afterwards.
    m_list->reload();
    if (m_host.hasMainWindow()) {
        m_host.setStatusText(kStatusCountPane,
                             studyview::countText(msg::kStudyCount, m_list->getItemCount()));
        m_host.setStatusText(kStatusSecondPane, "");
    }
    if (m_filterBar) {
        m_filterBar->setFilterDescription(m_list->getFilterText());
    }
}

void StudyView::onUpdate(int hint) {
    if (hint != kHintStudyList) {
        return;
    }
    refreshList();
    // After a search the keyboard focus goes to the list, so its keys work without a click.
    activateWindow();
    if (m_list) {
        m_list->setFocus();
    }
}

bool StudyView::hasStudies() const {
    return m_list && m_list->getItemCount() > 0;
}

StudyInfo* StudyView::studyAt(int row) const {
    return m_list ? static_cast<StudyInfo*>(m_list->getItemData(row)) : nullptr;
}

// Returns -1 both without a list and without a selection, so a result of 0 or more also tells the
// callers that m_list is set.
int StudyView::firstSelectedRow() const {
    if (!m_list) {
        return -1;
    }
    const std::vector<int> rows = m_list->getSelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<StudyInfo*> StudyView::selectedStudies() const {
    std::vector<StudyInfo*> studies;
    if (m_list) {
        for (int row : m_list->getSelectedRows()) {
            studies.push_back(studyAt(row));
        }
    }
    return studies;
}

// Selection ----------------------------------------------------------------------------------

void StudyView::selectionChanged() {
    // Many changes in one go (select all, a range) make one update of the current study.
    if (m_selectionPending) {
        return;
    }
    m_selectionPending = true;
    // With the view as context, the update is dropped if the view is destroyed before it runs.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a selection change caused by the host's reaction is
        // scheduled anew and not lost.
        m_selectionPending = false;
        updateCurrentStudy();
    });
}

void StudyView::updateCurrentStudy() {
    if (!m_list) {
        return;
    }
    const std::vector<int> rows = m_list->getSelectedRows();
    // There is a current study only when a single row is selected; with none, or with two or more,
    // the host is told null.
    m_host.selectStudy(rows.size() == 1 ? studyAt(rows.front()) : nullptr);
}

void StudyView::getSelectedStudyUIDs(std::vector<std::string>& uids) const {
    if (!m_list) {
        return;
    }
    const int focusRow = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    std::vector<const StudyInfo*> selected;
    int focusIndex = -1;
    for (int row : m_list->getSelectedRows()) {
        if (row == focusRow) {
            // This is the position among the selected studies, not the row: with rows 2, 5 and 7
            // selected and the focus on 5 it is 1. It stays -1 when the focused row is not
            // selected.
            focusIndex = static_cast<int>(selected.size());
        }
        selected.push_back(studyAt(row));
    }
    const std::vector<std::string> found = studyview::selectedStudyUIDs(selected, focusIndex);
    // The UIDs are appended; what the caller already had in the vector stays in front.
    uids.insert(uids.end(), found.begin(), found.end());
}

void StudyView::selectStudiesByUID(std::vector<std::string>& uids) {
    if (!m_list || uids.empty()) {
        return;
    }
    std::vector<std::string> rowUIDs;
    for (int row = 0; row < m_list->getItemCount(); ++row) {
        // The UIDs are gathered in row order, so the row numbers in the plan below can be used
        // directly as model rows.
        rowUIDs.push_back(studyAt(row)->getValue(StudyColumn::StudyIuid).str());
    }
    const studyview::Reselection plan = studyview::reselect(rowUIDs, uids);
    QItemSelectionModel* selection = m_list->selectionModel();
    for (int row : plan.selectedRows) {
        // Select without Clear adds the row to the selection, so the rows chosen before it stay
        // selected.
        selection->select(m_list->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (plan.focusRow >= 0) {
        const QModelIndex focus = m_list->model()->index(plan.focusRow, 0);
        selection->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
        m_list->scrollTo(focus, QAbstractItemView::EnsureVisible);
    }
}

// Needs an existing list and either a valid row or a negative one. A negative row leaves nothing
// selected and removes the focus as well.
void StudyView::selectOnly(int row) {
    QItemSelectionModel* selection = m_list->selectionModel();
    selection->clearSelection();
    if (row < 0) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = m_list->model()->index(row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
}

int StudyView::selectStudyByUID(const std::string& uid) {
    if (!m_list) {
        return -1;
    }
    int found = -1;
    // The search ends at the first row with the UID, so a duplicate further down is not reached.
    for (int row = 0; row < m_list->getItemCount() && found < 0; ++row) {
        if (studyAt(row)->getValue(StudyColumn::StudyIuid) == uid) {
            found = row;
        }
    }
    // With no match, found is still -1, which clears the selection; the host then hears that there
    // is no current study.
    selectOnly(found);
    // The update posted by selectionChanged() would come only from the event loop. Calling it here
    // makes the study current before the method returns.
    updateCurrentStudy();
    return found;
}

bool StudyView::selectStudyAt(int index) {
    if (!m_list) {
        return false;
    }
    const bool exists = index >= 0 && index < m_list->getItemCount();
    // An index out of range is not ignored: it clears the selection and the current study before
    // false is returned.
    selectOnly(exists ? index : -1);
    updateCurrentStudy();
    if (!exists) {
        return false;
    }
    // The study is opened from the event loop, after the caller has its result. Until then the
    // flag tells selectNextStudy() and selectPrevStudy(), through step(), that an opening is still
    // outstanding.
    m_showPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the hand-off, so that a step asked for while onShow() runs does not count
        // the opening as still waiting.
        m_showPending = false;
        onShow();
    });
    return true;
}

int StudyView::selectNextStudy() {
    const studyview::Step next =
        studyview::step(true, firstSelectedRow(), m_list ? m_list->getItemCount() : 0, m_showPending);
    // step() works out the target row and the code to return. A negative row means there is
    // nothing to move to, and then the selection stays as it is while the code still goes back to
    // the caller.
    if (next.row >= 0) {
        selectStudyAt(next.row);
    }
    return next.code;
}

int StudyView::selectPrevStudy() {
    const studyview::Step previous =
        studyview::step(false, firstSelectedRow(), m_list ? m_list->getItemCount() : 0, m_showPending);
    if (previous.row >= 0) {
        selectStudyAt(previous.row);
    }
    return previous.code;
}

// Requests of other programs -----------------------------------------------------------------

int StudyView::openRequestedStudies(const RequestOption& request, int maxOpen, int mode) {
    // The adapter refers to this view and lives just for the call, so the opening code must not
    // keep it.
    RequestedRows rows(*this);
    return requested::openRequestedStudies(rows, request, maxOpen, mode);
}

int StudyView::openLatestStudy() {
    RequestedRows rows(*this);
    return requested::openLatestStudy(rows);
}

std::string StudyView::describeRequest(const RequestOption& request) const {
    return requested::describeRequest(request);
}

// Commands -----------------------------------------------------------------------------------

studyview::CommandState StudyView::commandState(int command) const {
    studyview::CommandContext context;
    // Without a list the context keeps its initial values for rows, selection and filters; the
    // clicked column and the AE title are filled in regardless.
    if (m_list) {
        context.listExists = true;
        context.rowCount = m_list->getItemCount();
        const std::vector<int> rows = m_list->getSelectedRows();
        context.selectedCount = static_cast<int>(rows.size());
        context.firstSelected = rows.empty() ? nullptr : studyAt(rows.front());
        context.hasFilter = m_list->hasFilter();
        context.hasDateFilter = m_list->hasDateFilter();
    }
    context.clickedColumn = m_clickedColumn;
    context.hasOwnAeTitle = m_host.hasOwnAeTitle();
    return studyview::commandState(command, context);
}

bool StudyView::onCommand(int command) {
    // The selected studies stay valid while the command asks and works in nested loops.
    const StudyListHold hold = m_host.holdStudies();
    // True means that the command belongs to this view, even when it found nothing to do; false is
    // returned for an id that is not handled here.
    switch (command) {
    case cmd::kShow:
        onShow();
        return true;
    case cmd::kSelectAll:
        onSelectAll();
        return true;
    case cmd::kFilterByItem:
        onFilterByItem();
        return true;
    case cmd::kFilterByDate:
        onFilterByDate();
        return true;
    case cmd::kClearFilter:
        onClearFilter();
        return true;
    case cmd::kCopyItem:
        onCopyItem();
        return true;
    case cmd::kAddTargetList:
        onAddTargetList();
        return true;
    case cmd::kDicomTransfer:
        // Without the command host and the dialogs the transfer is left out, yet the command still
        // counts as handled.
        if (m_commands != nullptr && m_dialogs != nullptr)
            transferToDicom(m_host, *m_commands, *m_dialogs, this, selectedStudies());
        return true;
    case cmd::kFtpTransfer:
        if (m_commands != nullptr && m_dialogs != nullptr)
            transferToFtp(m_host, *m_commands, *m_dialogs, this, selectedStudies());
        return true;
    case cmd::kEditStudyInfo:
        // Routed here so that the command's enabling applies; editing has no handler.
        return true;
    case cmd::kDicomSave:
        onDicomSave(false);
        return true;
    case cmd::kDownloadSave:
        onDicomSave(true);
        return true;
    case cmd::kDelete:
        onDeleteStudies();
        return true;
    case cmd::kLoadAnnotations:
        onLoadAnnotations();
        return true;
    case cmd::kDeleteAnnotations:
        onDeleteAnnotations();
        return true;
    case cmd::kEditCycle:
        onEditCycle();
        return true;
    case cmd::kDeleteJudgeResults:
        onDeleteJudgeResults();
        return true;
    case cmd::kJudgeResultsCsv:
        onJudgeCsv();
        return true;
    case cmd::kEditComment:
        onComment();
        return true;
    case cmd::kReadingRequest:
        onReadingRequest();
        return true;
    case cmd::kPatientLink:
        onLinkPatient();
        return true;
    case cmd::kOpenFolder:
        onOpenFolder();
        return true;
    case cmd::kSaveResult:
        saveCsv();
        return true;
    default:
        // The judge commands form one run of ids with its end excluded: a count of 3 would cover
        // kJudgeNotRead to kJudgeNotRead + 2.
        if (command >= cmd::kJudgeNotRead && command < cmd::kJudgeNotRead + cmd::kReadJudgeCount) {
            onReadJudge(command);
            return true;
        }
        return false;
    }
}

void StudyView::onShow() {
    if (!m_list) {
        return;
    }
    // The studies are taken before the first open (the command's hold keeps them alive): a
    // re-search heard during a hand-off refills the rows with other studies.
    const std::vector<int> rows = m_list->getSelectedRows();
    // This vector and rows come from the same selection in the same order, so index i means the
    // same study in both.
    const std::vector<StudyInfo*> studies = selectedStudies();
    for (std::size_t i = 0; i < studies.size(); ++i) {
        // Three studies are passed with continuation and last as false/false, true/false and
        // true/true; a single one gets false/true.
        m_host.showImage(studies[i], i > 0, i + 1 == studies.size());
        // The row is looked up again after the hand-off, since the list may have been refilled
        // meanwhile. A study no longer listed gives -1 and needs no redraw.
        if (const int row = rowOf(studies[i], rows[i]); row >= 0) {
            m_list->updateItem(row, -1);
        }
    }
}

// Tries the row the study had before, then scans the list. The pointer is merely compared and not
// followed, so this says nothing about the study's content.
int StudyView::rowOf(const StudyInfo* study, int likely) const {
    if (!m_list) {
        return -1;
    }
    const int count = m_list->getItemCount();
    if (likely >= 0 && likely < count && studyAt(likely) == study) {
        return likely;
    }
    for (int row = 0; row < count; ++row) {
        if (studyAt(row) == study) {
            return row;
        }
    }
    return -1;
}

void StudyView::onSelectAll() {
    if (!m_list) {
        return;
    }
    m_list->selectAll();
    // Tells the host at once instead of waiting for the posted update: with a single row that
    // study becomes current, with more of them there is none.
    updateCurrentStudy();
}

void StudyView::onFilterByItem() {
    const int row = firstSelectedRow();
    // The column is the one last right-clicked. Column 0 is excluded because it shows the row
    // number, which is no value of the study to filter by.
    if (row < 0 || m_clickedColumn < 1) {
        return;
    }
    m_list->setFilter(m_clickedColumn, m_list->getItemText(row, m_clickedColumn));
    refreshList();
}

void StudyView::onFilterByDate() {
    const int row = firstSelectedRow();
    if (row < 0) {
        return;
    }
    // The date of the first selected study becomes the filter. A date number of 0 means no filter,
    // as in the list itself.
    m_list->setDateFilter(static_cast<int>(studyAt(row)->getStudyDateNumber()));
    refreshList();
}

void StudyView::onClearFilter() {
    if (!m_list) {
        return;
    }
    m_list->clearFilters();
    m_list->setDateFilter(0);
    if (m_filterBar) {
        // The bar is emptied along with the list's text filter, so it does not go on showing a
        // text that no longer applies.
        m_filterBar->clearFilter();
    }
    refreshList();
}

void StudyView::onCopyItem() {
    const int row = firstSelectedRow();
    // Unlike filtering, copying accepts column 0; only a missing column or row stops it.
    if (row < 0 || m_clickedColumn < 0) {
        return;
    }
    const std::string text = m_list->getItemText(row, m_clickedColumn);
    // A cell without text leaves the clipboard as it was.
    if (!text.empty()) {
        setClipboardText(text);
    }
}

void StudyView::onAddTargetList() {
    if (!m_list) {
        return;
    }
    bool added = false;
    for (int row : m_list->getSelectedRows()) {
        // The call stands before the || on purpose: the other way round, the first success would
        // short-circuit the rest and the remaining studies would not be added.
        added = m_host.addTargetStudy(studyAt(row)) || added;
    }
    if (added) {
        // One message after the loop refreshes the target list window for the whole batch; it is
        // left out when nothing was added.
        m_host.postMainMessage(kRefreshTargetList);
    }
}

void StudyView::onTextFilter(const std::string& text) {
    if (!m_list) {
        return;
    }
    // An empty text lifts the filter, because containsText() lets such a text match any study.
    m_list->setTextFilter(text);
    refreshList();
}

void StudyView::onListRightClick(const QPoint& position) {
    if (!m_list) {
        return;
    }
    // The menu's loop runs inside the list's own event: the list must outlive it.
    const StudyListHold hold = m_host.holdStudies();
    // Remembered beyond the menu, since the filter and copy commands chosen there look up the
    // clicked column when they run.
    m_clickedColumn = m_list->getColumnAt(position.x());
    std::shared_ptr<platform::desktop::Menu> menu = m_host.loadPopupMenu(kStudyMenu, 0);
    if (!menu) {
        return;
    }
    m_host.appendToolMenu(*menu, cmd::kFirstProgram, cmd::kListSize);
    if (platform::desktop::MenuItem* show = menu->findCommand(cmd::kShow)) {
        // Marks Show as the menu's default entry, the same command that a double click posts.
        show->state |= platform::desktop::MFS_DEFAULT;
    }
    // Runs after the external programs are appended, so the removal works on the complete menu.
    m_host.removeHiddenCommands(*menu);
    // The click position is relative to the list's viewport, so it is the viewport that converts
    // it to the screen position the host expects.
    m_host.trackPopupMenu(*menu, m_list->viewport()->mapToGlobal(position));
}

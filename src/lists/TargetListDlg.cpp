/*
 * Runs the window in which the user keeps a collected set of studies: it lists them, deletes them,
 * and loads or saves them as a file. The host's target list holds the studies, and the list rows
 * only carry pointers to them, so rows are removed before the studies behind them are deleted.
 * Changes to the target list are followed by a refill that numbers the rows anew. Load and Save
 * ask for a path through a replaceable chooser and count the window as busy meanwhile. The window
 * place and the last path are read in create and written by the destructor.
 */
#include "lists/TargetListDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/FileDialogUtil.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/StudyListHost.h"
#include "lists/TargetListCtrl.h"
#include "mainframe/UidListFile.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

constexpr char kRectSection[] = "PALETTE";
constexpr char kRectKey[] = "TARGETLIST:RECT";
constexpr char kPathSection[] = "TargetList";
constexpr char kPathKey[] = "LastOpenPath";

// The default path chooser. A dialog result other than OK becomes nullopt, which load and saveList
// take as a quiet cancel.
std::optional<std::string> chooseWithDialog(QWidget* parent, bool save, const std::string& title,
                                            const std::string& filter, const std::string& initialPath) {
    FileDialogUtil dialog(parent);
    if (dialog.doModal(save ? FileDialogUtil::Save : 0, title, filter, 1, initialPath, "") !=
        platform::kIdOk) {
        return std::nullopt;
    }
    return dialog.getPathName(0);
}

/// Marks the window busy for the life of a command that runs nested loops.
class TargetListBusy {
public:
    // A count rather than a flag, because commands can overlap in a nested loop: a second command
    // raises it from 1 to 2, and its end leaves 1, so the window still reports busy for the first.
    explicit TargetListBusy(int& count) : m_count(count) { ++m_count; }
    ~TargetListBusy() { --m_count; }
    TargetListBusy(const TargetListBusy&) = delete;
    TargetListBusy& operator=(const TargetListBusy&) = delete;

private:
    int& m_count;
};

} // namespace

TargetListDlg::TargetListDlg(QWidget* parent, StudyListHost& host)
    : QWidget(parent, Qt::Window), m_host(host),
      m_chooser(
          [this](bool save, const std::string& title, const std::string& filter, const std::string& initial) {
              return chooseWithDialog(this, save, title, filter, initial);
          }) {
    setObjectName(QStringLiteral("TargetListDlg"));
}

TargetListDlg::~TargetListDlg() {
    IniFile& previous = m_host.previousValueIni();
    // The normal geometry, so that a maximized window stores the rectangle it returns to and not
    // the full screen.
    const QRect frame = normalGeometry();
    if (frame.isValid()) {
        // Right and bottom are stored as left plus width and top plus height, one past QRect's own
        // right() and bottom(). Left 100 with width 800 stores 900, and create gets back 900 - 100
        // = 800.
        previous.setRect(
            kRectSection, kRectKey,
            {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
    }
    previous.setValue(kPathSection, kPathKey, m_lastOpenPath);
}

bool TargetListDlg::create() {
    auto* buttons = new QHBoxLayout;
    const struct {
        int id;
        unsigned caption;
        std::function<void()> action;
    } rows[] = {
        {kDeleteId, msg::kDeleteCommand, [this] { deleteSelected(); }},
        {kClearId, msg::kClear, [this] { clear(); }},
        {kSaveSelectedId, msg::kSaveSelectedRows, [this] { saveList(true); }},
        {kSaveId, msg::kSave, [this] { saveList(false); }},
        {kLoadId, msg::kLoadList, [this] { load(); }},
    };
    setWindowTitle(QString::fromStdString(util::getMessage(msg::kTargetStudyList)));
    buttons->addStretch(1);
    for (const auto& row : rows) {
        auto* button = new QPushButton(QString::fromStdString(util::getMessage(row.caption)), this);
        button->setObjectName(QString::number(row.id));
        // connect keeps its own copy of the action, so the buttons work on after the local table
        // is gone.
        connect(button, &QPushButton::clicked, this, row.action);
        buttons->addWidget(button);
    }
    m_list = new TargetListCtrl(m_host, this);
    m_list->setup();
    m_list->enableSort(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);

    const IniFile& previous = m_host.previousValueIni();
    const platform::gfx::Rect frame = previous.getRect(kRectSection, kRectKey, {0, 0, 0, 0});
    // Four zeros are the fallback for a missing entry; the window then keeps its default place.
    if (frame.left != 0 || frame.top != 0 || frame.right != 0 || frame.bottom != 0) {
        setGeometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    }
    m_lastOpenPath = previous.getValue(kPathSection, kPathKey, "");
    // The buttons are only hidden, so button() still finds them by id.
    if (!m_host.maySaveLists()) {
        button(kSaveId)->hide();
        button(kSaveSelectedId)->hide();
    }
    return true;
}

// Finds a button by the object name create gave it, the decimal id; null before create or for an
// unknown id.
QPushButton* TargetListDlg::button(int id) const {
    return findChild<QPushButton*>(QString::number(id));
}

void TargetListDlg::insertRows() {
    const StudyInfoList& studies = m_host.targetList();
    // Each row carries its study's pointer as item data, which deleteSelected and saveList read
    // back. The number is fixed at insertion: index 0 shows "1".
    for (std::size_t i = 0; i < studies.size(); ++i) {
        m_list->insertItem(static_cast<int>(i), std::to_string(i + 1), studies[i]);
    }
}

void TargetListDlg::refreshList() {
    m_list->deleteAllItems();
    m_list->setSingleSelect(false);
    // Sorting is off while the rows go in, so that the insertion index matches the place in the
    // target list. Afterwards a list with sort keys has sorting switched on again, while one
    // without keys is only allowed to sort.
    const bool hadKeys = !m_list->sortKeys().empty();
    m_list->enableSort(false);
    insertRows();
    if (hadKeys) {
        m_list->enableSort(true);
    } else {
        m_list->allowSorting();
    }
}

void TargetListDlg::deleteSelected() {
    StudyInfoList& studies = m_host.targetList();
    bool deleted = false;
    // The selection is read again after each deletion because the rows below move up: with rows 2
    // and 5 selected, deleting row 2 makes the other one row 4.
    for (std::vector<int> rows = m_list->getSelectedRows(); !rows.empty(); rows = m_list->getSelectedRows()) {
        // The pointer must be fetched before deleteItem, which takes the row and its item data
        // away.
        auto* study = static_cast<StudyInfo*>(m_list->getItemData(rows.front()));
        m_list->deleteItem(rows.front());
        const auto found = std::find(studies.begin(), studies.end(), study);
        // Only a study still in the target list is deleted; a pointer not found there is left
        // untouched.
        if (found != studies.end()) {
            studies.erase(found);
            delete study;
        }
        deleted = true;
    }
    // The refill closes gaps in the numbering: after deleting number 2 of three, the rows read 1
    // and 2, not 1 and 3.
    if (deleted) {
        refreshList();
    }
}

// Deletes the studies and then drops the pointers. The callers remove the rows first, since these
// point to the same studies.
void TargetListDlg::emptyTargetList() {
    StudyInfoList& studies = m_host.targetList();
    for (StudyInfo* study : studies) {
        delete study;
    }
    studies.clear();
}

// Also forgets the sort keys, so that a later refreshList finds none and leaves the new rows in
// target list order.
void TargetListDlg::clear() {
    m_list->enableSort(false);
    m_list->clearSortKeys();
    m_list->deleteAllItems();
    emptyTargetList();
}

void TargetListDlg::load() {
    const TargetListBusy busy(m_busy);
    const std::optional<std::string> path = m_chooser(false, util::getMessage(msg::kLoadTitle),
                                                      util::getMessage(msg::kLoadFilter), m_lastOpenPath);
    if (!path) {
        return;
    }
    // Read into a list of its own: a file that cannot be read leaves the target list as it was.
    StudyInfoList loaded(true);
    if (!m_host.openTargetList(*path, loaded)) {
        platform::messageBox(util::getMessage(msg::kFailedRead1377), {}, platform::kMbOk);
        return;
    }
    // From here the old list is given up: rows first, then the studies they point to.
    m_list->deleteAllItems();
    m_list->enableSort(false);
    emptyTargetList();
    StudyInfoList& studies = m_host.targetList();
    // The studies change hands: their pointers are copied to the target list, and loaded is
    // emptied so that its destruction cannot touch studies now held elsewhere.
    studies.insert(studies.end(), loaded.begin(), loaded.end());
    loaded.clear();
    // Remembered only after a successful read, so a cancelled or failed load keeps the earlier
    // path as the next starting point.
    m_lastOpenPath = *path;
    insertRows();
    m_list->allowSorting();
}

void TargetListDlg::saveList(bool selectedOnly) {
    const TargetListBusy busy(m_busy);
    if (m_host.targetList().empty()) {
        platform::messageBox(util::getMessage(msg::kNothingToSave), {}, platform::kMbOk);
        return;
    }
    const std::vector<int> selected = m_list->getSelectedRows();
    // Without a selection the command ends silently; only an empty target list gets a message.
    if (selectedOnly && selected.empty()) {
        return;
    }
    // The rows' studies as the user asked: the file dialog is a nested loop, in which a refill
    // of the window (a study added to the list, another program's request to show it) numbers
    // and sorts the rows anew. The studies themselves stay: only this window deletes them.
    std::vector<const StudyInfo*> studies;
    if (selectedOnly) {
        for (int row : selected) {
            studies.push_back(static_cast<const StudyInfo*>(m_list->getItemData(row)));
        }
    } else {
        // Goes by the rows and not by the target list, so the studies are written in the order
        // shown.
        for (int row = 0; row < m_list->getItemCount(); ++row) {
            studies.push_back(static_cast<const StudyInfo*>(m_list->getItemData(row)));
        }
    }
    const std::optional<std::string> path = m_chooser(true, util::getMessage(msg::kSelectSaveDestinationFile),
                                                      util::getMessage(msg::kSaveFilter), m_lastOpenPath);
    if (!path) {
        return;
    }
    std::string error;
    if (!uidlist::write(*path, studies, error)) {
        platform::messageBox(util::getMessage(msg::kListFileCouldNot) + "\n" + error, {}, platform::kMbOk);
        return;
    }
    m_lastOpenPath = *path;
}

void TargetListDlg::closeEvent(QCloseEvent* event) {
    // The window stays with its list; the main window shows it again.
    event->ignore();
    hide();
}

void TargetListDlg::keyPressEvent(QKeyEvent* event) {
    // Only Escape without modifiers hides the window; other keys go to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

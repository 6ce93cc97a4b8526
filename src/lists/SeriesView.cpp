/*
 * Joins the series list and the thumbnail strip in one pane and keeps both in step with the host's
 * current study and series. Hints from outside enter through onUpdate and refill the list or the
 * strip. A selection in the list travels the other way, through a delayed call, to the host. Both
 * controls exist only after createControls, so the other methods check for them first. The rows
 * hold plain pointers to the study's children, so the list has to be refilled whenever those
 * children are replaced.
 */
#include "lists/SeriesView.h"

#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/SearchThumListBox.h"
#include "lists/SeriesListCtrl.h"
#include "lists/StudyListHost.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"

namespace {

constexpr char kSeriesViewListSection[] = "SERIESLIST";
constexpr char kMonitorSection[] = "MONITOR";
constexpr int kStatusSeriesPane = 2;
/// The search controller's hints.
constexpr int kHintStudyList = 101;
constexpr int kHintCurrentStudy = 102;
constexpr int kHintCurrentSeries = 103;
constexpr int kHintCleared = 104;

/// The height of a horizontal scroll bar, which the strip's items leave free.
int scrollBarHeight() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

/// The strip's tooltip: shows the text of the thumbnail under the mouse at the cursor.
class SeriesView::ToolTip : public ThumbToolTip {
public:
    explicit ToolTip(SearchThumListBox& strip) : m_strip(strip) {}
    void pop() override { QToolTip::hideText(); }
    void update() override {
        const QPoint cursor = QCursor::pos();
        const std::string text = m_strip.getToolTipText(cursor);
        // Covers a cursor that has left the strip since the hover was noted, as well as items
        // without an image.
        if (text.empty()) {
            QToolTip::hideText();
            return;
        }
        // Naming the strip as the owner ties the tip to that widget; it disappears after 15
        // seconds at the latest.
        QToolTip::showText(cursor, QString::fromStdString(text), &m_strip, QRect(), kPopDownMs);
    }

private:
    static constexpr int kPopDownMs = 15000;
    SearchThumListBox& m_strip;
};

SeriesView::SeriesView(StudyListHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    setObjectName(QStringLiteral("SeriesView"));
}

SeriesView::~SeriesView() {
    // Without a strip, createControls has not run and the members still hold their defaults, which
    // must not replace the stored values.
    if (m_thumbnailList) {
        IniFile& previous = m_host.previousValueIni();
        previous.setBool(kSeriesViewListSection, "SHOW_THUM", m_showThumbnails);
        previous.setInt(kSeriesViewListSection, "THUMSIZE", m_thumbnailSize);
    }
    m_seriesList.reset();
    if (m_thumbnailList) {
        // The strip drops its pointer to the tooltip before it is destroyed, so no late mouse
        // event can reach the tip during teardown.
        m_thumbnailList->setToolTip(nullptr);
    }
    m_thumbnailList.reset();
}

// May be called again: the series list is rebuilt each time, while the strip and its tooltip are
// made once and keep the item size and interpolation they started with.
bool SeriesView::createControls() {
    const IniFile& previous = m_host.previousValueIni();
    m_showThumbnails = previous.getBool(kSeriesViewListSection, "SHOW_THUM", true);
    m_thumbnailSize = previous.getInt(kSeriesViewListSection, "THUMSIZE", kDefaultThumbnailSize);
    // A stored size of zero or less would leave no room for a strip, so the default of 100 is
    // used.
    if (m_thumbnailSize <= 0) {
        m_thumbnailSize = kDefaultThumbnailSize;
    }
    const bool interpolate = m_host.localIni().getBool(kMonitorSection, "THUMB_INTERPORATE", false);

    // The old list's destructor saves its column widths, and create loads them again below. The
    // old list therefore has to go first for the new one to take over its widths.
    m_seriesList.reset();
    m_seriesList = std::make_unique<SeriesListCtrl>(m_host);
    QRect listRect = rect();
    listRect.setHeight(std::max(0, height() - m_thumbnailSize));
    m_seriesList->create(this, listRect, SeriesListCtrl::kControlId);
    m_seriesList->setCommandSink([this](int command) { onCommand(command); });
    m_seriesList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_seriesList.get(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { onListRightClick(position); });
    // The selection model belongs to the list just created, so this connection has to be made anew
    // for each list.
    connect(m_seriesList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });

    if (!m_thumbnailList) {
        // The scroll bar lies inside the strip's height: a strip of 100 with a bar of 17 leaves
        // square items of 83.
        const int itemSize = m_thumbnailSize - scrollBarHeight();
        m_thumbnailList = std::make_unique<SearchThumListBox>(m_host, itemSize, interpolate);
        m_thumbnailList->create(this, QRect(0, 0, width(), m_thumbnailSize), SearchThumListBox::kControlId);
        m_thumbnailList->setDoubleClickSink([this](int index) { onThumbnailDoubleClick(index); });
        m_toolTip = std::make_unique<ToolTip>(*m_thumbnailList);
        m_thumbnailList->setToolTip(m_toolTip.get());
    }
    return layoutControls();
}

// Resize events can arrive before the controls exist; the call then changes nothing and answers
// false.
bool SeriesView::layoutControls() {
    if (!m_seriesList || !m_thumbnailList) {
        return false;
    }
    if (m_showThumbnails) {
        // In a pane 300 high with a strip of 100, the list gets 200 and the strip starts at 200.
        // In a pane only 60 high, the list shrinks to 0 and the strip starts at -40, cut off at
        // the top.
        m_seriesList->setGeometry(0, 0, width(), std::max(0, height() - m_thumbnailSize));
        m_thumbnailList->setGeometry(0, height() - m_thumbnailSize, width(), m_thumbnailSize);
        m_thumbnailList->show();
    } else {
        m_seriesList->setGeometry(0, 0, width(), height());
        m_thumbnailList->hide();
    }
    m_seriesList->show();
    return true;
}

void SeriesView::setShowThumbnails(bool show) {
    m_showThumbnails = show;
    layoutControls();
}

void SeriesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void SeriesView::onUpdate(int hint) {
    switch (hint) {
    case kHintStudyList:
    case kHintCurrentStudy:
        refreshSeries();
        break;
    case kHintCurrentSeries:
        if (m_thumbnailList) {
            SeriesInfo* series = m_host.currentSeries();
            // Without a current series the strip falls back to the study and shows one thumbnail
            // per series; without a study either, it is emptied.
            m_thumbnailList->setItem(series != nullptr ? static_cast<TreeItem*>(series)
                                                       : m_host.currentStudy());
        }
        break;
    case kHintCleared:
        if (m_thumbnailList) {
            m_thumbnailList->setItem(nullptr);
        }
        break;
    default:
        break;
    }
}

// Each row is numbered from 1 in the study's order and carries its child as item data. Sorting
// comes after filling and moves the rows, so from then on a row number no longer tells the child's
// position; selectedSeries goes by the item data instead.
void SeriesView::refreshSeries() {
    if (!m_seriesList) {
        return;
    }
    m_seriesList->deleteAllItems();
    StudyInfo* study = m_host.currentStudy();
    if (study != nullptr) {
        for (unsigned i = 0; i < study->getChildCount(); ++i) {
            m_seriesList->insertItem(static_cast<int>(i), std::to_string(i + 1), study->getChild(i));
        }
    }
    if (m_thumbnailList) {
        m_thumbnailList->setItem(study);
    }
    m_seriesList->sort();
    if (m_host.hasMainWindow()) {
        // Without a study an empty text replaces the previous count in the status bar.
        m_host.setStatusText(kStatusSeriesPane,
                             study != nullptr ? studyview::countText(msg::kSeriesCount,
                                                                     static_cast<int>(study->getChildCount()))
                                              : std::string());
    }
}

// Selection ----------------------------------------------------------------------------------

void SeriesView::selectionChanged() {
    // Several state changes in a row end in one selection of the series.
    if (m_selectionPending) {
        return;
    }
    m_selectionPending = true;
    // A timer of zero runs once the current event is done, and it is dropped if the view is
    // destroyed first. The flag is cleared before the selection is passed on, so changes caused by
    // that call can schedule another round.
    QTimer::singleShot(0, this, [this] {
        m_selectionPending = false;
        selectCurrentSeries();
    });
}

std::vector<SeriesInfo*> SeriesView::selectedSeries() const {
    std::vector<SeriesInfo*> series;
    if (m_seriesList) {
        for (int row : m_seriesList->getSelectedRows()) {
            series.push_back(static_cast<SeriesInfo*>(m_seriesList->getItemData(row)));
        }
    }
    return series;
}

void SeriesView::selectCurrentSeries() {
    const std::vector<SeriesInfo*> series = selectedSeries();
    // With several rows selected, the first one returned becomes current; with none, null is
    // passed to the host.
    m_host.selectSeries(series.empty() ? nullptr : series.front());
}

// Commands -----------------------------------------------------------------------------------

studyview::CommandState SeriesView::commandState(int command) const {
    const int rows = m_seriesList ? m_seriesList->getItemCount() : 0;
    const int selected = static_cast<int>(selectedSeries().size());
    return studyview::seriesCommandState(command, rows, selected);
}

bool SeriesView::onCommand(int command) {
    // The current study and its series stay valid while the command asks in nested loops.
    const StudyListHold hold = m_host.holdStudies();
    switch (command) {
    case cmd::kShow:
        onShowSeries();
        return true;
    case cmd::kEditProtocol:
        onEditProtocol();
        return true;
    case cmd::kDicomSave:
        // Ctrl+S in the series list: the study view saves; nothing to do here.
        return true;
    default:
        return false;
    }
}

void SeriesView::onShowSeries() {
    // Uses the host's current series, which selectCurrentSeries has set from the list, and names
    // no particular image.
    m_host.showSeries(m_host.currentStudy(), m_host.currentSeries(), nullptr);
}

// What the index means depends on the strip. For a series it picks the image to open with; for a
// study it picks the series by its position in the study, not by its row in the sorted list.
void SeriesView::onThumbnailDoubleClick(int index) {
    if (!m_thumbnailList || m_thumbnailList->shownItem() == nullptr || index < 0) {
        return;
    }
    TreeItem* shown = m_thumbnailList->shownItem();
    if (shown->getKind() == kRecordSeries) {
        auto* series = static_cast<SeriesInfo*>(shown);
        m_host.showSeries(static_cast<StudyInfo*>(series->getParent()), series,
                          m_thumbnailList->getImageAt(index));
        return;
    }
    auto* study = static_cast<StudyInfo*>(shown);
    m_host.showSeries(study, study->getSeries(static_cast<unsigned>(index)), nullptr);
}

void SeriesView::onEditProtocol() {
    const std::vector<SeriesInfo*> series = selectedSeries();
    StudyInfo* study = m_host.currentStudy();
    // The protocol is edited for exactly one series; none or several selected ends the command
    // without a message.
    if (series.size() != 1 || study == nullptr) {
        return;
    }
    if (study->getSourceKind() != kSourceLocalDatabase) {
        platform::messageBox(util::getMessage(msg::kOnlyLocalEditable), {}, platform::kMbOk);
        return;
    }
    if (m_host.editProtocol(*study, *series.front())) {
        // Loading the children anew brings in the edited values. The rows still point to the
        // previous children until refreshSeries replaces them, so these three calls belong
        // together, and the local series pointers are not used after this point.
        study->clearChildren(false);
        m_host.loadSeries(*study);
        refreshSeries();
    }
}

void SeriesView::onListRightClick(const QPoint& position) {
    if (!m_seriesList) {
        return;
    }
    // The menu's loop runs inside the list's own event: the list must outlive it.
    const StudyListHold hold = m_host.holdStudies();
    std::shared_ptr<platform::desktop::Menu> menu = m_host.loadPopupMenu(kSeriesMenu, kSeriesPopup);
    if (!menu) {
        return;
    }
    if (platform::desktop::MenuItem* show = menu->findCommand(cmd::kShow)) {
        // Marks the entry as the menu's default, matching what a double click in the list does.
        show->state |= platform::desktop::MFS_DEFAULT;
    }
    // Hidden commands are taken out before the menu opens, and the position is mapped from the
    // list's viewport to the screen.
    m_host.removeHiddenCommands(*menu);
    m_host.trackPopupMenu(*menu, m_seriesList->viewport()->mapToGlobal(position));
}

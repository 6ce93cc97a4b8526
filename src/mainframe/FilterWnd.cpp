/*
 * Builds and lays out the bar and passes typed filter text on. create() makes the child controls,
 * registers all but the destination label with the toolbar, and works out the row height that
 * toolArea and layoutControls rely on; later resizes run layoutControls again. Text changes come
 * through filterEdited, which compares them with m_filterText before calling the sink. Before
 * create() the toolbar and control pointers are null, and the setters and lookups allow for that.
 */
#include "mainframe/FilterWnd.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "controls/CButtonEx.h"
#include "controls/ToolBarEx.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "mainframe/CommandTable.h"
#include "mainframe/FilterBarHost.h"

namespace {

constexpr int kToolMargin = 3;
constexpr int kBorder = 2;
constexpr int kDestinationIndent = 5;
constexpr int kFilterEditWidth = 160;

} // namespace

FilterWnd::FilterWnd(QWidget* parent, FilterBarHost& host) : QWidget(parent), m_host(host) {
    setObjectName(QStringLiteral("FilterWnd"));
}

// Defined here, where ToolBarEx is complete: the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
FilterWnd::~FilterWnd() = default;

bool FilterWnd::isToolCommandShown(unsigned command) const {
    if (m_host.isHiddenCommand(command)) {
        return false;
    }
    const int id = static_cast<int>(command);
    return id != cmd::kPresetMenu && id != cmd::kSearchConditions && id != cmd::kToolsMenu;
}

bool FilterWnd::create() {
    if (!parentWidget()) {
        return false;
    }
    if (m_toolBar) {
        m_toolBar->reset();
    } else {
        // Only the first create() passes the host's window and command updater to the toolbar;
        // later calls reset and keep the same object.
        m_toolBar = std::make_unique<ToolBarEx>(m_host.mainWindow(), m_host.commandUpdater(), kToolMargin);
        // The buttons' tool tips name their commands as the menus do.
        m_toolBar->setCommandTexts(commands::toolTipText);
    }

    m_destinationButton = new CButtonEx;
    m_destinationButton->create(this, kDestinationButtonId, QPoint(0, 0),
                                QString::fromStdString(util::getMessage(msg::kDestination)));
    m_destinationButton->setCommand(m_host.mainWindow(), cmd::kSearchDestinations);
    m_descriptionLabel = new QLabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("description"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("filter"));
    m_edit->resize(kFilterEditWidth, m_edit->sizeHint().height());
    // A caption without an icon: as high as the edit.
    m_destinationButton->resize(m_destinationButton->width(),
                                std::max(m_destinationButton->height(), m_edit->height()));
    // Not added to the toolbar: layoutControls alone places this label, in the second row.
    m_destinationLabel = new QLabel(this);
    m_destinationLabel->setObjectName(QStringLiteral("destination"));
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { filterEdited(text); });

    m_toolBar->addControl(m_destinationButton, cmd::kSearchDestinations, false);
    m_toolBar->loadButtons(
        kMainToolBar, [this](unsigned command) { return isToolCommandShown(command); }, nullptr);
    m_toolBar->addControl(m_descriptionLabel, kDescriptionLabelId, true);
    m_toolBar->addControl(m_edit, kFilterEditId, false);

    const int controlHeight =
        std::max({m_edit->height(), m_destinationButton->height(), m_descriptionLabel->sizeHint().height()});
    // Must be set before toolArea() is used below. With a 22-pixel toolbar row and 24-pixel
    // controls this gives 28, and two rows make the bar 56 high.
    m_rowHeight = std::max(m_toolBar->rowHeight(), controlHeight) + 2 * kBorder;
    m_twoRows = m_host.hasFurtherSources();
    const int width = parentWidget()->width();
    resize(width, m_twoRows ? 2 * m_rowHeight : m_rowHeight);
    m_toolBar->create(this, kToolBarId, toolArea(), true);
    // findChildren searches the whole widget subtree, so the destination button gets the 15-second
    // tip along with toolbar buttons parented anywhere below the bar.
    for (CButtonEx* button : findChildren<CButtonEx*>()) {
        button->setToolTipDuration(kTipHideMs);
    }
    layoutControls();
    show();
    return true;
}

QRect FilterWnd::toolArea() const {
    return QRect(kBorder, kBorder, std::max(0, width() - 2 * kBorder), m_rowHeight - 2 * kBorder);
}

void FilterWnd::layoutControls() {
    // A resize event can arrive before create() has made the toolbar.
    if (!m_toolBar) {
        return;
    }
    const QRect area = toolArea();
    m_toolBar->layout(area);
    // The bar's own controls may stand taller than the toolbar's images: centre them in the row.
    for (QWidget* control : {static_cast<QWidget*>(m_destinationButton),
                             static_cast<QWidget*>(m_descriptionLabel), static_cast<QWidget*>(m_edit)}) {
        if (control) {
            // Only y changes; x stays as the toolbar's layout left it. In an area with top 2 and
            // height 24, a 20-pixel control moves to y 4.
            control->move(control->x(), area.top() + (area.height() - control->height()) / 2);
        }
    }
    if (!m_destinationLabel) {
        return;
    }
    if (m_twoRows) {
        const int labelHeight = m_destinationLabel->sizeHint().height();
        // Centred in the second row: with rows of 28 and a label 16 high, y is 28 + 6 = 34.
        m_destinationLabel->setGeometry(kDestinationIndent, m_rowHeight + (m_rowHeight - labelHeight) / 2,
                                        width(), labelHeight);
        m_destinationLabel->show();
    } else {
        m_destinationLabel->hide();
    }
}

void FilterWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void FilterWnd::filterEdited(const QString& text) {
    const std::string bytes = text.toStdString();
    if (bytes == m_filterText) {
        return;
    }
    if (m_textSink) {
        m_textSink(bytes);
    }
    m_filterText = bytes;
}

void FilterWnd::clearFilter() {
    // Emptied before the edit, because clear() emits textChanged: filterEdited then finds the
    // empty text equal to m_filterText and doesn't call the sink. In the other order the sink
    // would receive an empty string.
    m_filterText.clear();
    if (m_edit) {
        m_edit->clear();
    }
}

void FilterWnd::setFilterDescription(const std::string& text) {
    if (m_descriptionLabel) {
        m_descriptionLabel->setText(QString::fromStdString(text));
    }
    updateToolButtons();
}

void FilterWnd::setDestinationText(const std::string& text) {
    if (m_destinationLabel) {
        m_destinationLabel->setText(QString::fromStdString(text));
    }
}

void FilterWnd::updateToolButtons() {
    if (m_toolBar) {
        m_toolBar->updateButtons();
    }
}

QWidget* FilterWnd::findToolItem(unsigned command) const {
    return m_toolBar ? m_toolBar->findControl(static_cast<int>(command)) : nullptr;
}

/*
 * Builds rows of icon buttons, separator lines and supplied controls, places them, and keeps the
 * buttons' checked and enabled looks in step with a command updater. loadButtons() and
 * addControl() collect items in m_currentRow; create() moves that row to m_rows, creates the
 * buttons under the parent, then lays out and updates. Each row also has a menu, whose entries
 * carry the command states: updateButtons() pairs them with the items by index.
 */
#include "controls/ToolBarEx.h"

#include <QPainter>

#include "controls/CButtonEx.h"
#include "controls/ToolBarImageList.h"
#include "core/messages/Messages.h"
#include "platform/gfx/SystemColors.h"

namespace desktop = platform::desktop;

namespace {

// The room a separator takes in the row: 2 pixels before the line, the line's 2 and 1 after it.
constexpr int kSeparatorWidth = 5;
// An etched line is a shadow line beside a light one.
constexpr int kSeparatorLineWidth = 2;
constexpr int kSeparatorControlId = 0xFFFF;

// The etched vertical line between groups of buttons: a shadow line beside a light one.
class EtchedLine : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto colour = [](int index) {
            const platform::gfx::ColorRef c = platform::gfx::sysColor(index);
            return QColor(static_cast<int>(platform::gfx::redOf(c)),
                          static_cast<int>(platform::gfx::greenOf(c)),
                          static_cast<int>(platform::gfx::blueOf(c)));
        };
        painter.fillRect(0, 0, 1, height(), colour(platform::gfx::COLOR_BTNSHADOW));
        painter.fillRect(1, 0, 1, height(), colour(platform::gfx::COLOR_BTNHIGHLIGHT));
    }
};

} // namespace

ToolBarEx::ToolItem::ToolItem(Kind kind, QWidget* window, int id, bool stretch)
    : kind(kind), window(window), id(id), stretch(stretch) {}

ToolBarEx::ToolItem::~ToolItem() {
    // Buttons and separator lines are made by the toolbar and go with their item; a control passed
    // to addControl() is left to its owner.
    if (kind != kControl) {
        delete window.data();
    }
}

ToolBarEx::ToolBarEx(platform::ipc::WindowHandle commandTarget, desktop::CommandUpdater* updater, int margin)
    : m_commandTarget(commandTarget), m_updater(updater), m_margin(margin),
      m_commandText([](unsigned id) { return util::getMessage(id); }) {}

ToolBarEx::~ToolBarEx() {
    reset();
}

ToolBarEx::ToolList& ToolBarEx::currentRow() {
    if (!m_currentRow) {
        m_currentRow = std::make_unique<ToolList>();
    }
    return *m_currentRow;
}

// Only notes the wish; flushSeparator() makes the line once another item follows. So leading and
// doubled separators vanish: 0, A, 0, 0, B gives A, line, B. A trailing one shows only if more
// items are added before create().
void ToolBarEx::markSeparator() {
    if (m_currentRow && !m_currentRow->items.empty()) {
        m_separatorPending = true;
    }
}

void ToolBarEx::flushSeparator() {
    ToolList& row = currentRow();
    if (!row.items.empty() && m_separatorPending) {
        auto* line = new EtchedLine;
        row.items.push_back(std::make_unique<ToolItem>(kSeparator, line, 0, false));
    }
    m_separatorPending = false;
}

bool ToolBarEx::loadButtons(int resourceId, const Filter& filter, const int* idList) {
    ToolBarImageList images;
    if (!images.load(resourceId)) {
        return false;
    }
    // The first toolbar loaded sets the image size for the whole bar, and buttons from later ones
    // are given the same size.
    if (m_firstToolBarId == 0) {
        m_firstToolBarId = resourceId;
        m_imageWidth = images.imageWidth();
        m_imageHeight = images.imageHeight();
    }
    const auto accepted = [&filter](unsigned id) { return !filter || filter(id); };
    if (idList) {
        // The list ends at -1, and 0 stands for a separator. An id without an image, or refused by
        // the filter, is passed over.
        for (const int* id = idList; *id != -1; ++id) {
            if (*id == 0) {
                markSeparator();
            } else if (const int image = images.indexOf(static_cast<unsigned>(*id));
                       image >= 0 && accepted(static_cast<unsigned>(*id))) {
                addButton(static_cast<unsigned>(*id), images.icon(image));
            }
        }
        return true;
    }
    // The toolbar's own order: a refused command still uses up its image.
    int image = 0;
    for (unsigned id : images.commandIds()) {
        if (id == 0) {
            markSeparator();
            // A separator has no image, so the counter must not advance. With commands 10, 0, 11,
            // 12 and 11 refused, 12 still gets image 2.
            continue;
        }
        if (accepted(id)) {
            addButton(id, images.icon(image));
        }
        ++image;
    }
    return true;
}

void ToolBarEx::addButton(unsigned commandId, platform::gfx::Bitmap icon) {
    // Has to come before the new item is added, so that a pending line lands between the two
    // groups.
    flushSeparator();
    auto* button = new CButtonEx;
    button->setIcon(m_imageWidth, m_imageHeight, std::move(icon), m_margin);
    button->setEdgeStyle(1);
    button->setCommand(m_commandTarget, static_cast<int>(commandId));
    currentRow().items.push_back(
        std::make_unique<ToolItem>(kButton, button, static_cast<int>(commandId), false));
}

// The control should already have its parent and height, since create() does not set them;
// layout() sets its position and, if it stretches, its width.
void ToolBarEx::addControl(QWidget* control, int id, bool stretch) {
    flushSeparator();
    currentRow().items.push_back(std::make_unique<ToolItem>(kControl, control, id, stretch));
}

bool ToolBarEx::create(QWidget* parent, int firstControlId, const QRect& area, bool toolTips) {
    if (m_currentRow && !m_currentRow->items.empty()) {
        m_rows.push_back(std::move(m_currentRow));
    }
    // A row without items is dropped here, and a separator still waiting for a following item is
    // forgotten.
    m_currentRow.reset();
    m_separatorPending = false;
    if (m_rows.empty()) {
        return false;
    }
    m_parent = parent;
    // Passed by reference through the rows, so numbering runs on from one to the next. Only
    // buttons use up a number: button, line, button from 100 get 100 and 101.
    int controlId = firstControlId;
    for (auto& row : m_rows) {
        if (!row->createControls(parent, controlId, m_imageWidth, m_imageHeight, m_margin, toolTips,
                                 m_commandText)) {
            return false;
        }
    }
    // Needs the fixed widths and stretch counts that createControls() has just worked out.
    layout(area);
    updateButtons();
    return true;
}

bool ToolBarEx::ToolList::createControls(QWidget* parent, int& controlId, int imageWidth, int imageHeight,
                                         int margin, bool toolTips,
                                         const std::function<std::string(unsigned)>& commandText) {
    fixedWidth = 0;
    stretchCount = 0;
    menu = std::make_unique<desktop::Menu>();
    // Adds the 1-pixel gap before an item except at the start: two buttons 24 wide make 49.
    const auto addFixed = [this](int width) { fixedWidth += width + (fixedWidth > 0 ? 1 : 0); };
    for (auto& item : items) {
        if (item->stretch) {
            ++stretchCount;
        }
        switch (item->kind) {
        case kSeparator:
            item->window->setParent(parent);
            item->window->setGeometry(0, 0, kSeparatorLineWidth, margin + imageHeight);
            item->window->show();
            fixedWidth += kSeparatorWidth;
            menu->appendSeparator();
            break;
        case kControl:
            if (!item->stretch && item->window) {
                addFixed(item->window->width());
            }
            // A placeholder that takes up an index, so that the entries after it line up with
            // their items in updateButtons().
            menu->appendSeparator();
            break;
        case kButton: {
            auto* button = static_cast<CButtonEx*>(item->window.data());
            const std::string text = commandText(static_cast<unsigned>(item->id));
            if (!button || !button->create(parent, controlId, QPoint(0, 0), QString())) {
                break;
            }
            if (toolTips) {
                button->setToolTipText(text);
            }
            addFixed(imageWidth + 2 * margin);
            // The tooltip gets the whole text, the menu only the part before the first line break;
            // without a break, substr keeps everything.
            menu->appendCommand(static_cast<unsigned>(item->id), text.substr(0, text.find('\n')));
            ++controlId;
            break;
        }
        }
    }
    return true;
}

// Stacks the rows from the area's top, each rowHeight() high; the area's own height is not used.
void ToolBarEx::layout(const QRect& area) {
    const int height = rowHeight();
    int top = area.top();
    for (auto& row : m_rows) {
        row->layout(QRect(area.left(), top, area.width(), height));
        top += height;
    }
}

void ToolBarEx::ToolList::layout(const QRect& row) {
    // A row 300 wide with 200 fixed and two stretching controls gives each 50, rounded down. A row
    // no wider than its fixed part gives them 0.
    const int share =
        stretchCount > 0 && row.width() > fixedWidth ? (row.width() - fixedWidth) / stretchCount : 0;
    int x = row.left();
    for (std::size_t k = 0; k < items.size(); ++k) {
        ToolItem& item = *items[k];
        QWidget* window = item.window;
        if (!window) {
            continue;
        }
        const int h = window->height();
        // Centres each window by its own height, so lines, buttons and controls of different
        // heights share a middle.
        const int y = row.top() + (row.height() - h) / 2;
        if (item.kind == kSeparator) {
            window->move(x + 2, y);
            x += kSeparatorWidth;
            continue;
        }
        if (k > 0) {
            x += 1;
        }
        if (item.kind == kControl && item.stretch) {
            window->setGeometry(x, y, share, h);
            x += share;
        } else {
            window->move(x, y);
            x += window->width();
        }
    }
}

// Runs once from create(); after that it has to be called whenever command states may have
// changed. The updater writes a command's state into the menu entry, and the button copies it from
// there. Without an updater the entries keep the state they have.
void ToolBarEx::updateButtons() {
    for (auto& row : m_rows) {
        if (!row->menu) {
            continue;
        }
        for (std::size_t k = 0; k < row->items.size() && k < row->menu->count(); ++k) {
            ToolItem& item = *row->items[k];
            // Only a button item's window is a button: the kind is asked before the cast.
            if (item.kind != kButton || !item.window) {
                continue;
            }
            auto* button = static_cast<CButtonEx*>(item.window.data());
            desktop::MenuItem& entry = row->menu->at(k);
            if (m_updater) {
                m_updater->updateCommand(static_cast<unsigned>(item.id), entry);
            }
            button->setChecked((entry.state & desktop::MFS_CHECKED) != 0);
            button->setEnabled((entry.state & desktop::MFS_GRAYED) == 0);
        }
    }
}

// Goes by the item's id, which for a button is its command id and not the control number given in
// create(). The first match in row order wins; separators carry 0.
QWidget* ToolBarEx::findControl(int id) const {
    for (const auto& row : m_rows) {
        for (const auto& item : row->items) {
            if (item->id == id) {
                return item->window;
            }
        }
    }
    return nullptr;
}

void ToolBarEx::reset() {
    m_currentRow.reset();
    // Destroys the items and with them their buttons and lines, so pointers to buttons from
    // findControl() end here.
    m_rows.clear();
    m_separatorPending = false;
    // Back at 0, this lets the next loadButtons() set the image size anew.
    m_firstToolBarId = 0;
    m_imageWidth = m_imageHeight = 0;
    m_parent = nullptr;
}

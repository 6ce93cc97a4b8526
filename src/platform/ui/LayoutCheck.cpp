/*
 * Measures a window's controls against the room their texts get and collects one line of text for
 * each that falls short. layoutFaults drives a LayoutChecker: first the window's frame and
 * smallest size, then the window as a control, then its children, where menus take a path of their
 * own and the rest go to a method chosen by Qt class. Most width checks rest on neededWidth and
 * entryWidth, which callers can also use alone. japaneseCaptions walks the same children but looks
 * at the script of their texts instead of their size. Geometry is read as it stands, so the window
 * has to be laid out before either walk.
 */
#include "platform/ui/LayoutCheck.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QWidget>
#include <set>

namespace platform::ui {
namespace {

/// The text as drawn: a single "&" marks the mnemonic and is not shown, "&&" shows one.
QString drawnText(const QString& text) {
    // "&File" becomes "File" and "A && B" becomes "A & B".
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skipping the ampersand makes the next character go out unexamined, which is how the
        // second of a pair survives. An ampersand at the very end has nothing to mark and stays in
        // the text.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

/// The widest line of the text in the font.
int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    // Mnemonic marks go before the split so that they add no width. Splitting an empty text gives
    // one empty line, so the result is then 0.
    for (const QString& line : drawnText(text).split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Builds the path from the widget upwards by putting each parent's name in front, for example
// "MainWindow/panel/okButton". A widget without an object name appears under its class name. The
// walk ends at the widget's own window, so a dialog's path does not run on into the window that
// owns it.
std::string widgetPath(const QWidget& widget) {
    std::string path;
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        path = name.toStdString() + (path.empty() ? "" : "/" + path);
        if (w->isWindow())
            break;
    }
    return path;
}

/// The room a label's text gets: its contents rectangle less margin and indent.
QRect labelRoom(const QLabel& label) {
    // With contents 100 pixels wide, a margin of 2 and an indent of 8, the room is 100 - 4 - 8 =
    // 88. neededWidth takes this from the label's width to learn what the label spends on anything
    // but text.
    QRect room =
        label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    // Qt's default indent is negative and takes nothing off here. The indent is taken from the
    // left side whatever the label's alignment, which gives the same width.
    if (label.indent() > 0)
        room.setLeft(room.left() + label.indent());
    return room;
}

/// The room a button's text gets: a check box's or radio button's contents beside its
/// indicator; a push button's face inside its frame, less the style's margin.
QRect buttonRoom(const QAbstractButton& button) {
    const QStyle& style = *button.style();
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        // The style works out the contents rectangle from the option, so the option needs the
        // button's state, rectangle and text before the call.
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
        return style.subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                    &option, &button);
    }
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    const int margin = style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    // A frame of 2 and a margin of 6 take 2 + 3 = 5 pixels from each side, so a face 80 wide
    // leaves 70 for text. The height stays whole because the caller uses the width alone. Any
    // button that is neither a check box nor a radio button is measured this way.
    return button.contentsRect().adjusted(frame + margin / 2, 0, -frame - margin / 2, 0);
}

/// The width at which a control shows the whole text of the edit field inside it: the field's
/// text margins and the 2 pixels a side Qt's line edits keep free of text.
int fieldWidth(const QWidget& control, const QString& text, const QLineEdit* edit) {
    // A result of 0 can never exceed a control's width, so a field without text raises no fault.
    if (edit == nullptr || text.isEmpty())
        return 0;
    const QMargins margins = edit->textMargins();
    // Control width less edit width is what arrows and frame take. A control 120 wide with an edit
    // of 96 spends 24; a text of 90 without text margins then needs 24 + 90 + 4 = 118 and fits.
    return control.width() - edit->width() + QFontMetrics(edit->font()).horizontalAdvance(text) +
           margins.left() + margins.right() + 4;
}

// Holds the state of one run: the screen, the menus already visited and the faults found so far.
// The public methods are the entry points for a window, a control and a menu; the private ones
// each measure one kind of control and report through fault.
class LayoutChecker {
public:
    explicit LayoutChecker(const QRect& screen) : m_screen(screen) {}

    // Picks the check by the first Qt class that matches; subclasses match too, so a QTreeWidget
    // is checked as a QTreeView. A control of none of these classes is passed over unless it lists
    // its own texts.
    void widget(const QWidget& w) {
        if (const auto* label = qobject_cast<const QLabel*>(&w))
            this->label(*label);
        else if (const auto* push = qobject_cast<const QPushButton*>(&w))
            button(*push);
        else if (const auto* check = qobject_cast<const QCheckBox*>(&w))
            button(*check);
        else if (const auto* radio = qobject_cast<const QRadioButton*>(&w))
            button(*radio);
        else if (const auto* group = qobject_cast<const QGroupBox*>(&w))
            groupTitle(*group);
        else if (const auto* header = qobject_cast<const QHeaderView*>(&w))
            sections(*header);
        else if (const auto* bar = qobject_cast<const QMenuBar*>(&w))
            menuBar(*bar);
        else if (const auto* report = qobject_cast<const QTreeView*>(&w))
            reportRows(*report);
        else if (const auto* list = qobject_cast<const QListView*>(&w))
            listRows(*list);
        else if (const auto* combo = qobject_cast<const QComboBox*>(&w))
            fieldText(*combo, combo->currentText());
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&w))
            fieldText(*spin, spin->text());
        // Stands outside the chain so that a control can have both its Qt text and its painted
        // texts checked. DrawnTexts is no QObject, which is why this needs dynamic_cast and not
        // qobject_cast.
        if (const auto* painted = dynamic_cast<const DrawnTexts*>(&w))
            drawnTexts(w, *painted);
    }

    void window(const QWidget& w) {
        const QRect frame = w.frameGeometry();
        // The whole frame, title bar included, must lie on the screen. A window 800 wide placed at
        // x = 600 on a screen 1280 wide is reported although its size would fit.
        if (!m_screen.contains(frame))
            fault(w, "window", frame.width(), frame.height(), "leaves the screen");
        // The layout's hint and the explicitly set minimum both stop the window from shrinking, so
        // the larger counts in each direction. An invalid hint of -1 gives way to the set minimum.
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
        if (least.width() > m_screen.width() || least.height() > m_screen.height())
            fault(w, "window", least.width(), least.height(), "cannot shrink to the screen");
    }

    void menu(QMenu& menu) {
        // A submenu can be reached from its parent entry and again as a child of the window.
        // Recording it before descending keeps it to one report and ends the recursion even if
        // menus refer to each other.
        if (!m_seenMenus.insert(&menu).second)
            return;
        // Menus size themselves to their widest entry: their room is the screen.
        menu.ensurePolished();
        // A menu that was never opened has no useful geometry yet, so its size hint stands in for
        // it; polishing first lets the style's font and metrics count.
        const QSize size = menu.sizeHint();
        // The message pairs the menu's longer side with the screen's shorter one: a menu of 300 by
        // 1100 on a screen of 1920 by 1080 reads "needs 1100, has 1080".
        if (size.width() > m_screen.width() || size.height() > m_screen.height())
            fault(menu, menu.title(), std::max(size.width(), size.height()),
                  std::min(m_screen.width(), m_screen.height()), "leaves the screen");
        for (QAction* action : menu.actions()) {
            if (QMenu* sub = action->menu())
                this->menu(*sub);
        }
    }

    // Filled in the order of the walk; layoutFaults moves it out at the end, after which the
    // checker is spent.
    std::vector<std::string> faults;

private:
    void fault(const QWidget& w, const QString& text, int need, int room, const char* what = "clipped") {
        // Produces, for example, MainWindow/okButton "Cancel" clipped: needs 92, has 80. The text
        // should come in with its mnemonic marks already removed where the control has them.
        faults.push_back(widgetPath(w) + " \"" + text.toStdString() + "\" " + what + ": needs " +
                         std::to_string(need) + ", has " + std::to_string(room));
    }

    void label(const QLabel& label) {
        // A label showing a picture has no text to clip.
        if (label.text().isEmpty() || !label.pixmap().isNull())
            return;
        const QFontMetrics metrics(label.font());
        const QRect room = labelRoom(label);
        const QString text = drawnText(label.text());
        if (label.wordWrap()) {
            // The height of 1 << 20 is as good as unlimited, so the label's width alone decides
            // where lines break and the result tells how tall the wrapped text becomes.
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
            // The width matters too, since a single word longer than the room cannot be broken and
            // sticks out sideways.
            if (needed.height() > room.height() || needed.width() > room.width())
                fault(label, text, needed.height(), room.height());
            return;
        }
        // neededWidth already includes margins and indent, so it is compared with the full width
        // of the label and not with its room.
        if (const int width = neededWidth(label); width > label.width())
            fault(label, text, width, label.width());
        const int lines = static_cast<int>(text.count('\n')) + 1;
        // The last line needs no leading below it, hence the allowance. Three lines at a spacing
        // of 16 take 48 and still fit a room of 46 with a leading of 2. The height of a single
        // line is not checked.
        if (lines > 1 && lines * metrics.lineSpacing() > room.height() + metrics.leading())
            fault(label, text, lines * metrics.lineSpacing(), room.height());
    }

    void button(const QAbstractButton& button) {
        if (const int width = neededWidth(button); width > button.width())
            fault(button, drawnText(button.text()), width, button.width());
    }

    void groupTitle(const QGroupBox& group) {
        if (group.title().isEmpty())
            return;
        const int width = widestLine(QFontMetrics(group.font()), group.title());
        // The title is held against the width inside the box's contents margins, without an
        // allowance for a check box in the title.
        const int room = group.contentsRect().width();
        if (width > room)
            fault(group, drawnText(group.title()), width, room);
    }

    void sections(const QHeaderView& header) {
        const QAbstractItemModel* model = header.model();
        if (model == nullptr || header.isHidden())
            return;
        const QFontMetrics metrics(header.font());
        // The style keeps this margin on both sides of a section's text.
        const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        for (int section = 0; section < header.count(); ++section) {
            const int size = header.sectionSize(section);
            if (header.isSectionHidden(section) || size <= 0)
                continue;
            const QString text = model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
            // A section's size is its width in a horizontal header but its height in a vertical
            // one, so a vertical header is checked for the height of one text line.
            const int width = header.orientation() == Qt::Horizontal
                                  ? metrics.horizontalAdvance(text) + margin
                                  : metrics.height();
            if (width > size)
                fault(header, text, width, size);
        }
    }

    /// The cells of the rows a report list shows: each as wide as its delegate needs it, with
    /// its check box and icon.
    void reportRows(const QTreeView& view) {
        const QAbstractItemModel* model = view.model();
        const QAbstractItemDelegate* delegate = view.itemDelegate();
        if (model == nullptr || delegate == nullptr)
            return;
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.font = view.font();
        option.fontMetrics = view.fontMetrics();
        // A view without an icon size of its own falls back on the style's small icons. The
        // delegate reserves this size for cells with an icon, so it has to be set before asking
        // for size hints.
        option.decorationSize =
            view.iconSize().isValid()
                ? view.iconSize()
                : QSize(view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view),
                        view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view));
        const QRect shown = view.viewport()->rect();
        // Starts at the row in the viewport's top left corner and steps down through the rows as
        // displayed, children of expanded rows included. An empty list gives an invalid index at
        // once and the loop does not run.
        for (QModelIndex row = view.indexAt(QPoint(0, 0)); row.isValid(); row = view.indexBelow(row)) {
            if (view.visualRect(row).top() > shown.bottom())
                break;
            // The column count is asked of the row's parent because the cells of a row are
            // siblings under it.
            for (int column = 0; column < model->columnCount(row.parent()); ++column) {
                const QModelIndex cell = row.siblingAtColumn(column);
                const QRect room = view.visualRect(cell);
                // Leaves out cells scrolled off to either side, hidden columns and columns whose
                // header marks them as free text.
                if (view.isColumnHidden(column) || room.isEmpty() || room.left() > shown.right() ||
                    room.right() < 0 || model->headerData(column, Qt::Horizontal, kFreeTextRole).toBool())
                    continue;
                const int needed = delegate->sizeHint(option, cell).width();
                // A cell that runs past the viewport's right edge hides behind the scroll bar.
                const int shownWidth = std::min(room.right(), shown.right()) - room.left() + 1;
                // With a cell from 150 to 249 in a viewport ending at 199, the width shown is 199
                // - 150 + 1 = 50, so a cell needing 80 is reported. The 1 is there because QRect's
                // right edge is the last pixel inside.
                if (needed > shownWidth)
                    fault(view, cell.data(Qt::DisplayRole).toString(), needed, shownWidth);
            }
        }
    }

    /// The entries of a plain list as many as it shows: each whole within its viewport's width.
    void listRows(const QListView& view) {
        const QAbstractItemModel* model = view.model();
        // In icon mode entries are laid out in a grid, where the viewport's width says nothing
        // about the room of one entry.
        if (model == nullptr || view.viewMode() != QListView::ListMode)
            return;
        const QRect shown = view.viewport()->rect();
        for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
            const QModelIndex entry = model->index(row, view.modelColumn(), view.rootIndex());
            const QRect place = view.visualRect(entry);
            // Rows above or below the viewport are skipped, while a row that is partly visible is
            // still measured.
            if (view.isRowHidden(row) || place.top() > shown.bottom() || place.bottom() < 0)
                continue;
            const int needed = entryWidth(view, row);
            // An entry scrolled to the left starts at a negative x; its room is counted from the
            // viewport's edge. With a left of -10 and a right edge of 199 the room is 200.
            const int room = shown.right() - std::max(place.left(), 0) + 1;
            if (needed > room)
                fault(view, entry.data(Qt::DisplayRole).toString(), needed, room);
        }
    }

    /// The text a combo box, a spin box or a date field shows: whole within its field.
    void fieldText(const QWidget& control, const QString& text) {
        // An empty or unmeasurable field yields 0 and passes.
        if (const int width = neededWidth(control); width > control.width())
            fault(control, text, width, control.width());
    }

    void drawnTexts(const QWidget& w, const DrawnTexts& painted) {
        for (const DrawnText& text : painted.drawnTexts()) {
            // The control supplies both figures itself, so they are compared without any margin
            // added; height is not looked at.
            if (text.width > text.room.width())
                fault(w, text.text, text.width, text.room.width());
        }
    }

    void menuBar(const QMenuBar& bar) {
        for (QAction* action : bar.actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const QRect place = bar.actionGeometry(action);
            // An entry that did not fit has an empty rectangle or one that runs past the bar. An
            // entry at x = 180 and 30 wide has its right edge at 209; on a bar of 200 it "needs
            // 210, has 200".
            if (place.isEmpty() || place.right() >= bar.width())
                fault(bar, drawnText(action->text()), place.right() + 1, bar.width(), "off the menu bar");
            if (QMenu* menu = action->menu())
                this->menu(*menu);
        }
    }

    QRect m_screen;
    // Serves to recognise menus by address and is never used to reach them.
    std::set<const QMenu*> m_seenMenus;
};

// Asks isHidden for each step instead of isVisible for the widget, so the answer does not depend
// on the window itself being on screen. A control on a hidden page counts as not shown, because
// its page is hidden even though it is not.
bool shownInWindow(const QWidget& w, const QWidget& window) {
    for (const QWidget* at = &w; at != nullptr && at != &window; at = at->parentWidget()) {
        if (at->isHidden())
            return false;
    }
    return true;
}

} // namespace

// Takes the control's present width, subtracts the room its text has now and adds the width of the
// text. What is left of the first two is frame, margins and indicator, so a label 100 wide with 88
// for text needs 102 for a text of 90.
int neededWidth(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty() || !label->pixmap().isNull() || label->wordWrap())
            return 0;
        return label->width() - labelRoom(*label).width() +
               widestLine(QFontMetrics(label->font()), label->text());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (button->text().isEmpty())
            return 0;
        int text = widestLine(QFontMetrics(button->font()), button->text());
        // The icon stands beside the text with a gap of 4 pixels and uses up the same room.
        if (!button->icon().isNull())
            text += button->iconSize().width() + 4;
        return button->width() - buttonRoom(*button).width() + text;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        const QString text = combo->currentText();
        if (text.isEmpty())
            return 0;
        // An editable combo box draws its text in a line edit with margins of its own; otherwise
        // the style draws it, and the style is asked for the field's rectangle.
        if (combo->isEditable())
            return fieldWidth(*combo, text, combo->lineEdit());
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = text;
        option.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        int needed = QFontMetrics(combo->font()).horizontalAdvance(text);
        // The current entry's icon shares the field with the text.
        if (!combo->itemIcon(combo->currentIndex()).isNull())
            needed += combo->iconSize().width() + 4;
        return combo->width() - field.width() + needed;
    }
    // The spin box's own accessor for its line edit is protected, so the edit is looked up among
    // its children.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&control))
        return fieldWidth(*spin, spin->text(), spin->findChild<const QLineEdit*>());
    return 0;
}

// Asks the list's delegate, which adds check box, icon and margins to the text. The option carries
// the list's font because the delegate measures with it.
int entryWidth(const QListView& list, int row) {
    const QAbstractItemModel* model = list.model();
    const QAbstractItemDelegate* delegate = list.itemDelegate();
    if (model == nullptr || delegate == nullptr)
        return 0;
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    return delegate->sizeHint(option, model->index(row, list.modelColumn(), list.rootIndex())).width();
}

namespace {

/// True when the text holds kana, CJK ideographs or full-width forms.
bool holdsJapanese(const QString& text) {
    // Looks at UTF-16 units one by one, so ideographs beyond the basic plane, stored as surrogate
    // pairs, do not match.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The first range covers hiragana and katakana, the second the ideographs, the third
        // full-width forms and half-width katakana. U+30AB matches; the ideographic comma U+3001
        // lies outside all three and does not count by itself.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF9F))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> japaneseCaptions(const QWidget& window) {
    std::vector<std::string> found;
    const auto check = [&found](const QWidget& w, const QString& text) {
        if (holdsJapanese(text))
            found.push_back(widgetPath(w) + " \"" + text.toStdString() + "\"");
    };
    check(window, window.windowTitle());
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // Passes over other windows parented to this one, such as dialogs and menus, and controls
        // that are hidden in it.
        if (child->window() != &window || !shownInWindow(*child, window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            check(*label, label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            check(*button, button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(child))
            check(*group, group->title());
        else if (const auto* combo = qobject_cast<const QComboBox*>(child); combo && !combo->isEditable())
            for (int item = 0; item < combo->count(); ++item)
                check(*combo, combo->itemText(item));
    }
    return found;
}

std::vector<std::string> layoutFaults(const QWidget& window, const QRect& screen) {
    LayoutChecker checker(screen);
    checker.window(window);
    // findChildren does not return the window itself, so a window that is also a measurable
    // control or paints its own texts is checked here.
    checker.widget(window);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Menus the window owns (context menus among them) are checked whether shown or not;
        // controls of other windows as their own windows are.
        if (auto* menu = qobject_cast<QMenu*>(child))
            checker.menu(*menu);
        else if (child->window() == &window && shownInWindow(*child, window))
            checker.widget(*child);
    }
    // A member is not moved on return by itself; without std::move the list would be copied.
    return std::move(checker.faults);
}

} // namespace platform::ui

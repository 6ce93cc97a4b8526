/*
 * Shows a Dialog as a Qt window and keeps its control state and the widgets in step. The
 * constructor builds a widget for each template entry, and initialise runs the dialog's own set-up
 * and settles the window's size before it is first shown. After that a user action goes through
 * run, which pulls the widgets into the state, calls the dialog's handler, pushes the state back
 * and closes the window if the dialog has ended. While push writes to the widgets m_pushing is
 * set, so the signals this raises do not come back as user actions. Once m_finished is set no
 * further handler runs.
 */
#include "dialogs/DialogWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTime>
#include <QTreeWidget>

#include "controls/CButtonEx.h"
#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "controls/DialogUnits.h"
#include "controls/FileDialogUtil.h"
#include "controls/SharedPictures.h"
#include "controls/SizingDlgUtil.h"
#include "core/desktop/BmpDC.h"
#include "core/messages/Messages.h"
#include "dialogs/Dialog.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/PainterDc.h"

namespace dialogs {

namespace {

// The dialog's strings are UTF-8, which is what fromStdString and toStdString convert from and to.
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

/// A caption as the interface language shows it: templates and dialogs write theirs in Japanese.
QString shown(const std::string& caption) {
    return qt(util::localText(caption));
}

std::string std8(const QString& text) {
    return text.toStdString();
}

/// A typed multi-line text as a Windows edit gives it: lines ended by CR LF.
std::string windowsLines(QString text) {
    // Qt separates lines by LF alone, so "a\nb" becomes "a\r\nb". The parameter is a copy because
    // replace changes the string in place.
    return std8(text.replace('\n', QStringLiteral("\r\n")));
}

/// Text controls grown to fit keep this many dialog units from the next control and the edge.
constexpr int kFitGapUnits = 2;
constexpr int kFitMarginUnits = 4;
/// A text hemmed in by its neighbours may take a font down to this share of the dialog's, in
/// steps of a quarter point.
constexpr qreal kFitSmallestFont = 0.8;
constexpr qreal kFitFontStep = 0.25;
// Marks a widget whose font fitTexts has reduced, so that the next pass knows to restore it before
// measuring.
constexpr const char* kShrunkProperty = "kyShrunkToFit";
/// Widening the dialog for one text can show another's lack: a few rounds settle it.
constexpr int kFitRounds = 3;

/// A drop-down keeps the height of its edit field; the list height of the template is the
/// height of the list it drops.
constexpr int kDropDownHeight = 13;

// 7 March 2024 becomes 2024 * 10000 + 3 * 100 + 7 = 20240307.
int dateOf(const QDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// The reverse of dateOf. 0 splits into year, month and day 0, which QDate holds as invalid;
// setDate relies on this for "no date".
QDate qdateOf(int yyyymmdd) {
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

/// A date or time picker that may hold no value: a check box in front of the field.
class DatePicker : public QWidget {
public:
    DatePicker(QWidget* parent, bool timeOnly)
        : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateTimeEdit(this)),
          m_timeOnly(timeOnly) {
        m_edit->setCalendarPopup(!timeOnly);
        m_edit->setDisplayFormat(timeOnly ? "HH:mm:ss" : "yyyy/MM/dd");
        // Unticking the box greys the field but leaves its value there, so ticking it again brings
        // the same date or time back.
        QObject::connect(m_check, &QCheckBox::toggled, m_edit, &QWidget::setEnabled);
    }
    bool isTime() const { return m_timeOnly; }
    /// The width at which the field shows its whole date or time beside the check box.
    int neededWidth() const { return width() - m_edit->width() + platform::ui::neededWidth(*m_edit); }
    int date() const { return m_check->isChecked() ? dateOf(m_edit->date()) : 0; }
    int time() const { return m_check->isChecked() ? timeOf(m_edit->time()) : -1; }
    void setDate(int yyyymmdd) {
        const QDate date = qdateOf(yyyymmdd);
        // 0 or an impossible day such as 20240231 unticks the box, and the field keeps the date it
        // had.
        m_check->setChecked(yyyymmdd != 0 && date.isValid());
        if (date.isValid())
            m_edit->setDate(date);
        // Set directly because toggled fires only on a change: a box that was unticked and stays
        // so would otherwise leave the field enabled.
        m_edit->setEnabled(m_check->isChecked());
    }
    void setTime(int hhmmss) {
        // 93005 splits into 9, 30 and 5. For -1 the seconds come out as -1, an invalid time, so
        // the box is unticked; 0 is midnight and ticks it.
        const QTime time(hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100);
        m_check->setChecked(hhmmss >= 0 && time.isValid());
        if (time.isValid())
            m_edit->setTime(time);
        m_edit->setEnabled(m_check->isChecked());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The check box is a square as high as the picker, and the field takes the rest of the
        // width.
        const int box = event->size().height();
        m_check->setGeometry(0, 0, box, box);
        m_edit->setGeometry(box, 0, event->size().width() - box, box);
    }

private:
    static int timeOf(const QTime& time) { return time.hour() * 10000 + time.minute() * 100 + time.second(); }

    QCheckBox* m_check;
    QDateTimeEdit* m_edit;
    bool m_timeOnly;
};

/// A check box whose three states follow the Windows order: unchecked, checked, undecided.
class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

protected:
    void nextCheckState() override {
        if (!isTristate()) {
            QCheckBox::nextCheckState();
            return;
        }
        // Qt's own order for three states goes from unchecked to undecided first, so the step is
        // chosen here.
        const Qt::CheckState now = checkState();
        setCheckState(now == Qt::Unchecked ? Qt::Checked
                      : now == Qt::Checked ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
    }
};

/// An owner-drawn button of the template (a tab face or a colour swatch): its click runs the
/// dialog's command instead of posting one.
template <typename Base> class CommandButton : public Base {
public:
    CommandButton(QWidget* parent, std::function<void()> clicked)
        : Base(parent), m_clicked(std::move(clicked)) {}
    void notifyClick() override {
        if (m_clicked)
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

/// Shows a colour button's colour and whether it has one; repaints only on a change.
void showColor(ColorSelBtn& button, const ControlState& state) {
    // push comes here after every handler, so an unchanged swatch leaves early.
    if (button.color() == state.color && button.isValid() == state.checked)
        return;
    button.setColor(state.color, false);
    button.setValid(state.checked, true);
}

/// Shows a report list's columns and rows; rows are rebuilt only when their texts changed.
void showReport(QTreeWidget& list, const ControlState& state) {
    QStringList titles;
    for (const std::string& column : state.columns)
        titles << qt(column);
    if (list.columnCount() != titles.size())
        list.setColumnCount(static_cast<int>(titles.size()));
    list.setHeaderLabels(titles);
    // Each column at least as wide as its title.
    QHeaderView& header = *list.header();
    const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int column = 0; column < titles.size(); ++column) {
        const int needed = QFontMetrics(header.font()).horizontalAdvance(titles[column]) + margins;
        // A column is only ever widened here, so one the user has dragged wider than its title
        // keeps its width.
        if (header.sectionSize(column) < needed)
            header.resizeSection(column, needed);
    }
    // Rebuilding would throw away the row items, so the texts are compared first and the
    // comparison stops at the first difference.
    bool same = list.topLevelItemCount() == static_cast<int>(state.items.size());
    for (int row = 0; same && row < list.topLevelItemCount(); ++row) {
        // A row's cells are joined by tabs. value() gives an empty string past the last cell, so
        // "A\tB" in a three-column list equals a row whose third cell is blank.
        const QStringList cells = qt(state.items[static_cast<std::size_t>(row)]).split('\t');
        for (int column = 0; same && column < list.columnCount(); ++column)
            same = list.topLevelItem(row)->text(column) == cells.value(column);
    }
    if (!same) {
        list.clear();
        for (const std::string& item : state.items) {
            auto* row = new QTreeWidgetItem(&list, qt(item).split('\t'));
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        }
    }
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        // A row without a stored tick counts as unticked, so the ticks may be fewer than the rows.
        const bool ticked = static_cast<std::size_t>(row) < state.itemChecks.size() &&
                            state.itemChecks[static_cast<std::size_t>(row)];
        // Setting a state is also what gives a new row its check box. It raises itemChanged as
        // well, which run drops because push is under way.
        list.topLevelItem(row)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    list.setCurrentItem(state.selection >= 0 ? list.topLevelItem(state.selection) : nullptr);
    // Qt keeps the current row and the highlighted rows apart, so the highlight is cleared too.
    if (state.selection < 0)
        list.clearSelection();
}

/// The style's picture of a standard icon (ids as Windows numbers them), scaled to the label.
void showIcon(QLabel& label, int icon) {
    // The question mark stays for any id that is neither 0 nor listed below.
    QStyle::StandardPixmap picture = QStyle::SP_MessageBoxQuestion;
    switch (icon) {
    case 0:
        label.setPixmap(QPixmap());
        return;
    case 32513:
        picture = QStyle::SP_MessageBoxCritical;
        break;
    case 32515:
        picture = QStyle::SP_MessageBoxWarning;
        break;
    case 32516:
        picture = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }
    label.setText(QString());
    // The picture is made at the label's size, so the label must have its geometry already; build
    // sets it before the first push.
    label.setPixmap(label.style()->standardIcon(picture).pixmap(label.size()));
}

/// The width at which a control shows its whole text; a face button paints its caption itself.
int neededWidthOf(const QWidget& widget) {
    // What surrounds the caption's room is added to the caption's own width: a face 100 wide with
    // a room of 80 and a caption of 95 needs 115. The widest caption counts, and a face without
    // captions needs 0.
    if (const auto* face = dynamic_cast<const CButtonEx*>(&widget)) {
        int needed = 0;
        for (const platform::ui::DrawnText& caption : face->drawnTexts())
            needed = std::max(needed, face->width() - caption.room.width() + caption.width);
        return needed;
    }
    // DatePicker carries no Q_OBJECT, so qobject_cast cannot find it and dynamic_cast is used
    // here, in pull and in push.
    if (const auto* picker = dynamic_cast<const DatePicker*>(&widget))
        return picker->neededWidth();
    return platform::ui::neededWidth(widget);
}

} // namespace

// The widget keeps a reference to the dialog and writes to it again in the destructor, so the
// dialog must outlive it.
DialogWidget::DialogWidget(Dialog& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog) {
    setObjectName(QString::number(dialog.dialogTemplate().id));
    m_dialog.window = this;
    build();
    m_previousMeasure = std::move(m_dialog.measureText);
    // Lets the dialog measure text in the window's font, read at the time of the call. The
    // function holds this widget's pointer, so the destructor has to put the earlier one back.
    m_dialog.measureText = [this](const std::string& text) {
        const QRect bounds = QFontMetrics(font()).boundingRect(QRect(), Qt::TextExpandTabs, qt(text));
        return std::make_pair(bounds.width(), bounds.height());
    };
}

DialogWidget::~DialogWidget() {
    m_dialog.window = nullptr;
    m_dialog.measureText = std::move(m_previousMeasure);
}

// Only positive ids are in the map, so the value 0 for "no focus" finds nothing and gives null.
QWidget* DialogWidget::control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

// Makes the widgets in template order, connects those that have an id, records their pixel
// rectangles in the state and then shows that state. The rectangles must be recorded before push,
// which moves each widget to the rectangle its state holds.
void DialogWidget::build() {
    const DialogTemplate& tmpl = m_dialog.dialogTemplate();
    // Dialog units follow the font, so the template's sizes become pixels only through the font in
    // use.
    const DialogUnits units(font());
    const auto px = [&units](int distance) { return units.x(distance); };
    const auto py = [&units](int distance) { return units.y(distance); };
    resize(px(tmpl.width), py(tmpl.height));
    if (!tmpl.resizable)
        setFixedSize(size());
    std::map<int, QButtonGroup*> groups;
    for (const ControlDef& def : tmpl.controls) {
        QWidget* made = nullptr;
        switch (def.kind) {
        case ControlKind::Label:
        case ControlKind::Place:
        case ControlKind::Icon:
            made = new QLabel(shown(def.caption), this);
            break;
        case ControlKind::Group:
            made = new QGroupBox(shown(def.caption), this);
            break;
        case ControlKind::Edit: {
            // Either multi-line bit gives a plain text box, and only kEditLines lets the user type
            // in it.
            if ((def.style & (kEditMultiLine | kEditLines)) != 0) {
                auto* box = new QPlainTextEdit(this);
                box->setReadOnly((def.style & kEditLines) == 0);
                made = box;
                break;
            }
            auto* edit = new CEditEx(this);
            if ((def.style & kEditPassword) != 0)
                edit->setEchoMode(QLineEdit::Password);
            edit->setFormat(def.format.c_str(), def.maxLength);
            made = edit;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(shown(def.caption), this);
            // In a dialog Qt makes push buttons auto-default, so the focused one would take Enter
            // from the template's default button.
            button->setAutoDefault(false);
            button->setDefault(def.kind == ControlKind::DefaultButton);
            made = button;
            break;
        }
        case ControlKind::Check:
            made = new CheckBox(shown(def.caption), this);
            break;
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(shown(def.caption), this);
            const std::vector<int> run = m_dialog.radioGroupOf(def.id);
            // A group is known by the first id of its run. A radio for which the dialog reports no
            // run gets a group of its own.
            const int first = run.empty() ? def.id : run.front();
            // Without button groups Qt would treat all radios with the same parent as exclusive,
            // and a choice in one group would clear another.
            QButtonGroup*& group = groups[first];
            if (group == nullptr)
                group = new QButtonGroup(this);
            group->addButton(radio);
            made = radio;
            break;
        }
        case ControlKind::DropList:
            made = new QComboBox(this);
            break;
        case ControlKind::Combo: {
            auto* combo = new CComboEx(this);
            combo->setEditable(true);
            combo->setFormat(def.format.c_str(), def.maxLength);
            made = combo;
            break;
        }
        case ControlKind::CheckList:
        case ControlKind::ListBox:
            made = new QListWidget(this);
            break;
        case ControlKind::ReportList: {
            auto* list = new QTreeWidget(this);
            list->setRootIsDecorated(false);
            list->setAllColumnsShowFocus(true);
            made = list;
            break;
        }
        case ControlKind::FaceButton: {
            auto* button = new CommandButton<CButtonEx>(
                this, [this, id = def.id] { run([this, id] { m_dialog.command(id); }); });
            button->setControlId(def.id);
            // A face button carries its caption as the window title; push compares and updates it
            // there.
            button->setWindowTitle(shown(def.caption));
            button->setBitmap(&tabFaceImage(), 0, false, 1.0);
            made = button;
            break;
        }
        case ControlKind::ColorButton: {
            auto* button = new CommandButton<ColorSelBtn>(
                this, [this, id = def.id] { run([this, id] { m_dialog.command(id); }); });
            button->setControlId(def.id);
            made = button;
            break;
        }
        case ControlKind::DatePicker:
        case ControlKind::TimePicker:
            made = new DatePicker(this, def.kind == ControlKind::TimePicker);
            break;
        }
        const bool dropDown = def.kind == ControlKind::DropList || def.kind == ControlKind::Combo;
        made->setGeometry(px(def.x), py(def.y), px(def.width), py(dropDown ? kDropDownHeight : def.height));
        // Controls without a positive id are shown and fitted, but never pulled, pushed or
        // connected.
        if (def.id > 0) {
            made->setObjectName(QString::number(def.id));
            m_controls[def.id] = made;
            connectControl(def.id, made);
        }
    }
    // The controls take the places the font gives them and then show the dialog's state.
    for (auto& [id, state] : m_dialog.controls.all()) {
        if (const QWidget* widget = control(id)) {
            const QRect geometry = widget->geometry();
            // QRect's right and bottom name the last pixel inside, while RECT's lie one beyond. A
            // control at 10 with width 50 has right() 59 and gets a RECT right of 60.
            state.rect = {geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
        }
    }
    m_dialog.clientWidth = width();
    m_dialog.clientHeight = height();
    m_dialog.windowRect = {0, 0, width(), height()};
    push();
}

template <typename Handler> void DialogWidget::run(Handler handler) {
    // Drops signals raised by push's own changes and those that come after the dialog has
    // finished.
    if (m_pushing || m_finished)
        return;
    // Pulling first gives the handler everything the user has entered, including controls that
    // raise no signal of their own here. The end is tested last, so the widgets show the final
    // state before the window closes.
    pull();
    handler();
    push();
    finishIfEnded();
}

void DialogWidget::perform(const std::function<void()>& handler) {
    run(handler);
}

// Pickers get no connection, nor does typing into a combo's edit field: their values reach the
// state with the next pull, whatever action causes it.
void DialogWidget::connectControl(int id, QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // clicked comes from a user's click and not from setChecked, so showing a state does not
        // run a command.
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { run([this, id] { m_dialog.command(id); }); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // activated is raised by the user's choice alone, even when the same row is chosen again.
        connect(combo, &QComboBox::activated, this,
                [this, id](int index) { run([this, id, index] { m_dialog.choose(id, index); }); });
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // The handler is empty because the pull within run already takes the new ticks into the
        // state.
        connect(list, &QListWidget::itemChanged, this, [this] { run([] {}); });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, id] { run([this, id] { m_dialog.doubleClick(id); }); });
    } else if (auto* report = qobject_cast<QTreeWidget*>(widget)) {
        connect(report, &QTreeWidget::itemChanged, this, [this, id, report](QTreeWidgetItem* item) {
            // Row and tick are read before run, as the push inside it may rebuild the rows and
            // delete the item. The tick is handed to the dialog and then shown again from its
            // state, so one the dialog does not store is undone.
            const int row = report->indexOfTopLevelItem(item);
            const bool ticked = item->checkState(0) == Qt::Checked;
            run([this, id, row, ticked] { m_dialog.tick(id, row, ticked); });
        });
        connect(report, &QTreeWidget::itemDoubleClicked, this,
                [this, id] { run([this, id] { m_dialog.doubleClick(id); }); });
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
        // By the time type is called, pull has put the new text into the state, and that is what
        // is passed on. textChanged also fires when push sets the text; the guard in run drops
        // that call.
        connect(lines, &QPlainTextEdit::textChanged, this,
                [this, id] { run([this, id] { m_dialog.type(id, m_dialog.controls.text(id)); }); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // textEdited is raised by typing and not by setText, unlike the text box's textChanged.
        connect(edit, &QLineEdit::textEdited, this,
                [this, id] { run([this, id] { m_dialog.type(id, m_dialog.controls.text(id)); }); });
    }
}

// Copies what the widgets hold into the state. The first matching branch wins, so the check box
// has to come before the general button, which knows no undecided state.
void DialogWidget::pull() {
    for (auto& [id, state] : m_dialog.controls.all()) {
        QWidget* widget = control(id);
        if (widget == nullptr)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            state.text = std8(edit->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            state.selection = combo->currentIndex();
            state.text = std8(combo->currentText());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            state.checked = box->checkState() == Qt::Checked;
            state.indeterminate = box->checkState() == Qt::PartiallyChecked;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            state.checked = button->isChecked();
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            // Only text the user can type is given Windows line ends; a read-only box is read with
            // plain LF. push compares in the same form, or it would see a difference each time.
            state.text = (state.style & kEditLines) != 0 ? windowsLines(lines->toPlainText())
                                                         : std8(lines->toPlainText());
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            state.selection = list->currentRow();
            // Bounded by both counts, since the list and the stored ticks need not be equally
            // long.
            for (int row = 0; row < list->count() && static_cast<std::size_t>(row) < state.itemChecks.size();
                 ++row)
                state.itemChecks[static_cast<std::size_t>(row)] =
                    list->item(row)->checkState() == Qt::Checked;
        } else if (auto* report = qobject_cast<QTreeWidget*>(widget)) {
            // Ticks reach the dialog through tick(), which hears of the change.
            state.selection = report->indexOfTopLevelItem(report->currentItem());
        } else if (auto* picker = dynamic_cast<DatePicker*>(widget)) {
            if (picker->isTime())
                state.time = picker->time();
            else
                state.date = picker->date();
        }
        state.enabled = widget->isEnabled();
        // isHidden tells whether the control itself was hidden. isVisible would be false for all
        // of them while the dialog is not yet on screen, as when initialise pulls.
        state.visible = !widget->isHidden();
        const QRect geometry = widget->geometry();
        state.rect = {geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
    }
    // windowRect includes the window's frame, while clientWidth and clientHeight measure the
    // inside.
    const QRect frame = frameGeometry();
    m_dialog.windowRect = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    m_dialog.clientWidth = width();
    m_dialog.clientHeight = height();
}

// Writes the state into the widgets, mostly only where something differs, because it runs after
// each user action and a needless reset would disturb the user. As in pull the first matching
// branch wins, so the special buttons stand before the general one.
void DialogWidget::push() {
    m_pushing = true;
    for (const auto& [id, state] : m_dialog.controls.all()) {
        QWidget* widget = control(id);
        if (widget == nullptr)
            continue;
        if (auto* edit = dynamic_cast<CEditEx*>(widget)) {
            // Setting an equal text would still move the cursor to the end, in the middle of the
            // user's typing. The base class's setText is named so that text the dialog has set
            // appears even if the edit's format would refuse it.
            if (std8(edit->text()) != state.text)
                edit->QLineEdit::setText(qt(state.text));
        } else if (auto* swatch = dynamic_cast<ColorSelBtn*>(widget)) {
            showColor(*swatch, state);
        } else if (auto* face = dynamic_cast<CButtonEx*>(widget)) {
            // The comparison is made with the caption in the interface language, as that is what
            // the title holds.
            if (face->windowTitle() != shown(state.text)) {
                face->setWindowTitle(shown(state.text));
                face->redraw();
            }
            face->setChecked(state.checked);
        } else if (auto* report = qobject_cast<QTreeWidget*>(widget)) {
            showReport(*report, state);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (const std::string& item : state.items)
                items << qt(item);
            // In this branch the name means the rows now in the combo and hides the function
            // shown.
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            if (items != shown) {
                combo->clear();
                combo->addItems(items);
            }
            // The index goes first, because it puts the row's text into the edit field; the text
            // set after it can then be one that matches no row.
            combo->setCurrentIndex(state.selection);
            if (combo->isEditable())
                combo->setEditText(qt(state.text));
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            const bool typed = (state.style & kEditLines) != 0;
            const std::string shown = typed ? windowsLines(lines->toPlainText()) : std8(lines->toPlainText());
            // Setting the text resets the cursor and the undo history, so an equal one is left
            // alone. For typed text the CRs are taken out again, undoing windowsLines.
            if (shown != state.text)
                lines->setPlainText(typed ? qt(state.text).remove('\r') : qt(state.text));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(shown(state.text));
            if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                box->setTristate(state.threeState);
                box->setCheckState(state.indeterminate ? Qt::PartiallyChecked
                                   : state.checked     ? Qt::Checked
                                                       : Qt::Unchecked);
            } else if (button->isCheckable()) {
                button->setChecked(state.checked);
            }
            // With a default button set in the state, the others lose the role; with 0 the choice
            // made in build stands.
            if (auto* push = qobject_cast<QPushButton*>(widget); push && m_dialog.controls.defaultButton != 0)
                push->setDefault(id == m_dialog.controls.defaultButton);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            const bool checks = state.kind == ControlKind::CheckList;
            // Rows are made anew only when their number changes; changed texts are written into
            // the existing rows below.
            if (list->count() != static_cast<int>(state.items.size())) {
                list->clear();
                for (const std::string& item : state.items) {
                    auto* row = new QListWidgetItem(qt(item), list);
                    if (checks)
                        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                }
            }
            for (int row = 0; row < list->count(); ++row) {
                list->item(row)->setText(qt(state.items[static_cast<std::size_t>(row)]));
                // Plain lists are skipped, because setting a check state would give their rows a
                // box.
                if (checks)
                    list->item(row)->setCheckState(
                        state.itemChecks[static_cast<std::size_t>(row)] ? Qt::Checked : Qt::Unchecked);
            }
            list->setCurrentRow(state.selection);
        } else if (auto* picker = dynamic_cast<DatePicker*>(widget)) {
            if (picker->isTime())
                picker->setTime(state.time);
            else
                picker->setDate(state.date);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (state.kind == ControlKind::Icon)
                showIcon(*label, state.icon);
            else
                label->setText(shown(state.text));
        }
        const QRect geometry(state.rect.left, state.rect.top, state.rect.right - state.rect.left,
                             state.rect.bottom - state.rect.top);
        // RECT's exclusive right and bottom make the width right - left, with no 1 added.
        if (geometry != widget->geometry())
            widget->setGeometry(geometry);
        widget->setEnabled(state.enabled);
        widget->setHidden(!state.visible);
    }
    if (windowTitle() != shown(m_dialog.caption))
        setWindowTitle(shown(m_dialog.caption));
    // The request is used once and then cleared; otherwise each later push would pull the focus
    // away from where the user is.
    if (QWidget* focused = control(m_dialog.controls.focus))
        focused->setFocus();
    m_dialog.controls.focus = 0;
    // Done on each push because a handler may have changed a text. The widths it gives reach the
    // state with the next pull.
    fitTexts();
    m_pushing = false;
}

// Gives each direct child room for its text: first by widening it into free space on its right,
// then by a smaller font. Returns the pixels still missing where only the dialog's edge is in the
// way, which initialise uses to widen the window.
int DialogWidget::fitTexts() {
    const QList<QWidget*> all = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const DialogUnits units(font());
    const int gap = units.x(kFitGapUnits);
    const int edge = width() - units.x(kFitMarginUnits);
    int lacking = 0;
    for (QWidget* widget : all) {
        // A font made smaller for an earlier text goes back to the dialog's.
        if (widget->property(kShrunkProperty).toBool()) {
            // An empty QFont makes the widget take its parent's font again, so the text is
            // measured at full size and can grow back once it is shorter.
            widget->setFont(QFont());
            widget->setProperty(kShrunkProperty, false);
        }
        const int needed = neededWidthOf(*widget);
        const QRect place = widget->geometry();
        if (needed <= place.width())
            continue;
        // The free space on the right: up to the next control beside it, the inside of the
        // group box around it, or the dialog's edge.
        int limit = edge;
        bool byEdge = true;
        for (const QWidget* other : all) {
            const QRect r = other->geometry();
            // Only controls that share some height with this one can be in its way. Hidden ones
            // count as well.
            if (other == widget || r.bottom() < place.top() || r.top() > place.bottom())
                continue;
            const bool around = qobject_cast<const QGroupBox*>(other) != nullptr && r.contains(place);
            // With a gap of 4, a neighbour starting at 120 stops the text at 116, and an enclosing
            // group box whose last pixel is 199 stops it at 196; the smaller wins. Controls
            // starting at or left of this one change nothing.
            const int stop = around ? r.right() + 1 - gap : r.left() > place.left() ? r.left() - gap : limit;
            if (stop < limit) {
                limit = stop;
                byEdge = false;
            }
        }
        // The control never becomes narrower than it was. At left 10 with width 100, needing 150
        // and limited to 116, it gets 106, and the other 44 are left to the font.
        const int width = std::min(needed, std::max(place.width(), limit - place.left()));
        if (width != place.width())
            widget->resize(width, place.height());
        // Until initialise is done the window can still be widened, so the shortage is reported
        // and the font kept. Afterwards the edge is as firm as a neighbour.
        if (byEdge && !m_initialised) {
            lacking = std::max(lacking, needed - width);
            continue;
        }
        // Hemmed in: the text takes a smaller font, down to a floor that stays legible.
        QFont smaller = font();
        // A 10 point font may go down to 8 in quarter-point steps, stopping as soon as the text
        // fits. A font sized in pixels reports -1 points, fails the loop's test and keeps its
        // size.
        const qreal floor = smaller.pointSizeF() * kFitSmallestFont;
        while (neededWidthOf(*widget) > width && smaller.pointSizeF() - kFitFontStep >= floor) {
            smaller.setPointSizeF(smaller.pointSizeF() - kFitFontStep);
            widget->setFont(smaller);
            widget->setProperty(kShrunkProperty, true);
        }
    }
    return lacking;
}

// Finds how many pixels the widest list row exceeds the visible part of its list, 0 when all fit.
int DialogWidget::rowsLacking() const {
    int lacking = 0;
    for (const QListWidget* list : findChildren<QListWidget*>(Qt::FindDirectChildrenOnly)) {
        for (int row = 0; row < list->count(); ++row)
            lacking = std::max(lacking, platform::ui::entryWidth(*list, row) - list->viewport()->width());
    }
    // No wider than the screen lets it grow.
    const int room =
        screen() != nullptr ? screen()->availableGeometry().width() - frameGeometry().width() : 0;
    // If rows lack 300 but the screen leaves 180 beside the window, the answer is 180; a window
    // already wider than the screen gives 0.
    return std::min(lacking, std::max(0, room));
}

// Runs once, before the window first appears: the dialog's init, then its wanted size and
// placement, then widening for long texts, and last the layout of the sizing controls.
// m_initialising keeps out a second call that arrives while init is running.
void DialogWidget::initialise() {
    if (m_initialised || m_initialising)
        return;
    m_initialising = true;
    // init finds the real rectangles and window size in the state, and the push after it shows
    // what it has set.
    pull();
    m_dialog.init();
    push();
    if (m_dialog.clientSize) {
        // build may have fixed the size by equal minimum and maximum, which would block the
        // resize, so the limits are lifted first and set again after it.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(m_dialog.clientSize->first, m_dialog.clientSize->second);
        if (!m_dialog.dialogTemplate().resizable)
            setFixedSize(size());
    }
    if (!m_dialog.sizing.empty()) {
        m_sizing = std::make_unique<SizingDlgUtil>(this);
        for (const auto& [id, flags] : m_dialog.sizing)
            if (QWidget* widget = control(id))
                m_sizing->addControl(widget, flags);
    }
    if (m_dialog.placement) {
        const platform::gfx::RECT& rect = *m_dialog.placement;
        // The placement describes the window with its frame, but resize takes the inside. With 16
        // pixels of frame, a rectangle 800 wide gives 784.
        const QSize frameExtra = frameGeometry().size() - size();
        move(rect.left, rect.top);
        resize(rect.right - rect.left - frameExtra.width(), rect.bottom - rect.top - frameExtra.height());
    }
    // A text that reaches the dialog's edge widens the dialog (templates are made for Japanese).
    for (int round = 0; round < kFitRounds; ++round) {
        // A size the user gave the dialog before stays as it was.
        const bool rowsWiden =
            m_dialog.dialogTemplate().resizable && (!m_dialog.placement || !m_dialog.placementSizeKept);
        // Both needs are met by one widening, the larger of the two. Long rows count only in a
        // resizable dialog whose size was not kept from before.
        const int lacking = std::max(fitTexts(), rowsWiden ? rowsLacking() : 0);
        if (lacking <= 0)
            break;
        // A fixed window is recognised by its equal limits and is fixed again at the new width.
        const bool fixed = minimumWidth() == maximumWidth();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width() + lacking, height());
        if (fixed)
            setFixedSize(size());
    }
    // The last round may have widened the window after measuring, so the texts are given the new
    // space here.
    fitTexts();
    pull();
    // The controls laid out once for the size the dialog took.
    if (m_sizing)
        m_sizing->resize(true);
    // Takes the rectangles and sizes after the layout into the state, so a later push does not
    // move the controls back.
    pull();
    m_initialising = false;
    m_initialised = true;
    // init may already have ended the dialog; the window then closes once the set-up is complete.
    finishIfEnded();
}

void DialogWidget::showEvent(QShowEvent* event) {
    // Must come before the base class, so that the dialog appears filled and at its final size.
    initialise();
    QDialog::showEvent(event);
}

void DialogWidget::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The resizing done by build and initialise is not a user's; initialise lays the controls out
    // itself at its end.
    if (!m_initialised)
        return;
    // The layout comes before run, whose pull then hands the moved rectangles to sized.
    if (m_sizing)
        m_sizing->resize(true);
    run([this, event] { m_dialog.sized(event->size().width(), event->size().height()); });
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    BmpDC surface;
    // The dialog draws into a bitmap of the window's size, and that picture is used if paint
    // answers true. If it answers false, or the bitmap cannot be made, Qt paints the usual
    // background.
    if (surface.create(width(), height()) && m_dialog.paint(*surface.getDC())) {
        QPainter painter(this);
        painter.drawImage(0, 0, platform::ui::wrapBitmap(surface.bitmap()));
        return;
    }
    QDialog::paintEvent(event);
}

// Qt's own accept would close the window at once. Here the dialog's command decides, and the
// window closes only if the dialog has ended after it.
void DialogWidget::accept() {
    run([this] { m_dialog.command(1); });
}

// Escape and the window's close button arrive here too, so a dialog that does not end on this
// command stays open.
void DialogWidget::reject() {
    run([this] { m_dialog.command(2); });
}

void DialogWidget::finishIfEnded() {
    if (m_dialog.isEnded() && !m_finished)
        done(m_dialog.result());
}

void DialogWidget::done(int result) {
    if (!m_finished) {
        // Set before the rest so that nothing below can start another handler or a second finish.
        // The last pull lets destroyed see the final input, and destroyed is called once even if
        // done is called again.
        m_finished = true;
        pull();
        m_dialog.destroyed();
    }
    QDialog::done(result);
}

int runModal(Dialog& dialog, QWidget* parent) {
    DialogWidget widget(dialog, parent);
    widget.exec();
    // A window that closed without the dialog ending counts as 2, the same number that reject
    // sends as a command.
    return dialog.isEnded() ? dialog.result() : 2;
}

bool chooseFolderWithQt(QWidget* parent, const std::string& startFolder, const std::string& title,
                        std::string& chosen) {
    FolderDialogUtil picker(parent);
    // On any answer other than 1 the function returns false and chosen keeps its old value.
    if (picker.doModal(startFolder, title) != 1)
        return false;
    chosen = picker.getPath();
    return true;
}

bool chooseFileWithQt(QWidget* parent, int kind, const std::string& title, const std::string& filter,
                      const std::string& initialPath, std::string& chosen) {
    FileDialogUtil picker(parent);
    // Kind 2 asks for saving; every other kind opens. As in the folder picker, chosen is written
    // on success alone.
    if (picker.doModal(kind == 2 ? FileDialogUtil::Save : 0, title, filter, 1, initialPath, "") != 1)
        return false;
    chosen = picker.getPathName(0);
    return true;
}

} // namespace dialogs

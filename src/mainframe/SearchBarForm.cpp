/*
 * Builds the strip of search controls from a fixed table in dialog units and copies their state to
 * and from a SearchBarFields record. The constructor creates the controls, widens them to fit
 * their texts and then connects their signals to callbacks that the owner may set later. readInto
 * takes the state out of the widgets, writeFrom puts a record into them and refits the texts, and
 * placeFrom applies rectangles alone. While writeFrom runs, m_writing holds back the list
 * callbacks, so the program's own changes do not look like the user's.
 */
#include "mainframe/SearchBarForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "controls/DialogUnits.h"
#include "core/messages/Messages.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/SearchBar.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/LayoutCheck.h"

namespace {

// Decides which widget build creates. List is a fixed drop-down and Combo an editable one;
// DefaultButton is the button that Enter presses; Place is a hidden label whose rectangle reserves
// room for the modality boxes.
enum class Kind { Label, Edit, List, Combo, Button, DefaultButton, Check, Place };

/// One control of a dialog template, placed in dialog units.
struct ControlDef {
    int id; ///< 0 for labels nobody reaches
    Kind kind;
    // Used for labels, buttons and check boxes; other kinds ignore it. The day buttons start empty
    // and get their captions through writeFrom.
    const char* caption;
    // In dialog units, converted to pixels by build with the form's font. For List and Combo the
    // height is not applied to the widget.
    int x, y, width, height;
};

/// Dialog 157 (663 x 60). The key-image-note row of dialog 221 follows in kKeyImageNoteRow.
constexpr ControlDef kControls[] = {
    {0, Kind::Label, "患者ID", 4, 6, 30, 10},
    {SearchBar::kPatientId, Kind::Edit, "", 36, 4, 70, 13},
    {0, Kind::Label, "患者名", 110, 6, 28, 10},
    {SearchBar::kPatientName, Kind::Edit, "", 140, 4, 90, 13},
    {0, Kind::Label, "受付No", 234, 6, 30, 10},
    {SearchBar::kAccessionNo, Kind::Edit, "", 266, 4, 70, 13},
    {SearchBar::kDateKind, Kind::List, "", 340, 4, 52, 60},
    {SearchBar::kDateFrom, Kind::Combo, "", 396, 4, 62, 120},
    {0, Kind::Label, "～", 460, 6, 8, 10},
    {SearchBar::kDateTo, Kind::Combo, "", 470, 4, 62, 120},
    {SearchBar::kCalendar, Kind::Button, "カレンダー", 536, 4, 40, 14},
    {SearchBar::kToday, Kind::Button, "当日", 578, 4, 26, 14},
    {SearchBar::kDay1, Kind::Button, "", 606, 4, 26, 14},
    {SearchBar::kDay2, Kind::Button, "", 634, 4, 26, 14},
    {SearchBar::kExtraKey1, Kind::List, "", 4, 22, 60, 120},
    {SearchBar::kExtraValue1, Kind::Edit, "", 66, 22, 80, 13},
    {SearchBar::kExtraList1, Kind::Combo, "", 66, 22, 80, 120},
    {SearchBar::kExtraKey2, Kind::List, "", 150, 22, 60, 120},
    {SearchBar::kExtraValue2, Kind::Edit, "", 212, 22, 80, 13},
    {SearchBar::kExtraList2, Kind::Combo, "", 212, 22, 80, 120},
    {SearchBar::kModalityPlace, Kind::Place, "", 296, 20, 200, 18},
    {SearchBar::kPresets, Kind::Button, "プリセット", 4, 42, 44, 14},
    {SearchBar::kTools, Kind::Button, "ツール", 50, 42, 44, 14},
    {SearchBar::kClear, Kind::Button, "クリア", 400, 42, 44, 14},
    {SearchBar::kSearch, Kind::DefaultButton, "検索", 446, 42, 44, 14},
    {SearchBar::kSearchByPatient, Kind::Button, "患者情報で検索", 492, 42, 64, 14},
    {SearchBar::kDetailSearch, Kind::Button, "詳細検索", 558, 42, 44, 14},
    {SearchBar::kExit, Kind::Button, "終了", 604, 42, 44, 14},
};

// Appended only for the template with the key-image note. In the other template these ids have no
// control, so control() returns null for them.
constexpr ControlDef kKeyImageNoteRow[] = {
    {SearchBar::kKeyImageNote, Kind::Check, "KIN", 4, 60, 30, 12}, {0, Kind::Label, "Code", 36, 62, 20, 10},
    {SearchBar::kKeyImageCode, Kind::Edit, "", 58, 60, 70, 13},    {0, Kind::Label, "Name", 132, 62, 22, 10},
    {SearchBar::kKeyImageName, Kind::Edit, "", 156, 60, 120, 13},
};

// Starting sizes in dialog units. Dialog 221 is 17 units taller to hold the extra row; fitTexts
// may widen either form beyond its template width.
constexpr int kDialogWidth157 = 663;
constexpr int kDialogHeight157 = 60;
constexpr int kDialogWidth221 = 658;
constexpr int kDialogHeight221 = 77;
/// Noto Sans CJK draws larger than the Windows face at the same size: 9 points take about
/// the room that "MS UI Gothic" 10 takes there.
constexpr int kFontPoints = 9;
/// The template's rows start 16 dialog units apart; its controls keep 4 from the edges.
constexpr int kSearchBarRowUnits = 16;
constexpr int kSearchBarMarginUnits = 4;
/// The gap the bar's layout leaves between right-aligned buttons (SearchBar::layoutControls).
constexpr int kSearchBarButtonGap = 4;

// The order is the meaning of the selected index: 0 is the study date and 1 the update date, as
// SearchBar::setDateKind numbers them.
const char* const kDateKinds[] = {"検査日付", "更新日付"};

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

/// A caption of the template (written in Japanese) in the interface language.
QString shown(const char* caption) {
    return QString::fromStdString(util::localText(caption));
}

std::string std8(const QString& text) {
    return text.toStdString();
}

// The result indexes the two-element arrays extraKeys and keyItems; -1 marks an id that is not a
// key list and must not be used as an index.
int keyIndexOf(int id) {
    return id == SearchBar::kExtraKey1 ? 0 : id == SearchBar::kExtraKey2 ? 1 : -1;
}

} // namespace

// The font must be set before build, which derives its dialog units from it, and connectControls
// has to come last because it walks the controls that build registered.
SearchBarForm::SearchBarForm(int templateId, QWidget* parent) : QWidget(parent), m_templateId(templateId) {
    setObjectName(QString::number(templateId));
    QFont face(platform::ui::familyFor("MS UI Gothic"));
    face.setPointSize(kFontPoints);
    setFont(face);
    build();
    connectControls();
}

// The callback runs before QWidget's destructor deletes the child controls, so its handler can
// still read them.
SearchBarForm::~SearchBarForm() {
    if (onDestroyed)
        onDestroyed();
}

// Returns null for an unknown id. Id 0 is never registered, so a focus of 0 in the record finds no
// control.
QWidget* SearchBarForm::control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

void SearchBarForm::build() {
    const DialogUnits units(font());
    const auto px = [&units](int distance) { return units.x(distance); };
    const auto py = [&units](int distance) { return units.y(distance); };
    const bool keyImageNote = m_templateId == kTemplateWithKeyImageNote;
    // The template width and margin must be stored before the fitTexts call at the end, which uses
    // them to work out the needed width.
    m_templateWidth = px(keyImageNote ? kDialogWidth221 : kDialogWidth157);
    m_margin = px(kSearchBarMarginUnits);
    resize(m_templateWidth, py(keyImageNote ? kDialogHeight221 : kDialogHeight157));
    std::vector<ControlDef> defs(std::begin(kControls), std::end(kControls));
    if (keyImageNote)
        defs.insert(defs.end(), std::begin(kKeyImageNoteRow), std::end(kKeyImageNoteRow));
    for (const ControlDef& def : defs) {
        QWidget* made = nullptr;
        switch (def.kind) {
        case Kind::Label:
        case Kind::Place:
            made = new QLabel(shown(def.caption), this);
            break;
        case Kind::Edit: {
            auto* edit = new CEditEx(this);
            edit->applyFormat();
            made = edit;
            break;
        }
        case Kind::List:
            made = new QComboBox(this);
            break;
        case Kind::Combo: {
            auto* combo = new CComboEx(this);
            // Lets the user type a date that is not in the list, and gives writeFrom an edit field
            // to put the text in.
            combo->setEditable(true);
            combo->applyFormat();
            made = combo;
            break;
        }
        case Kind::Button:
        case Kind::DefaultButton: {
            auto* button = new QPushButton(shown(def.caption), this);
            // Outside a dialog Qt does not act on this flag by itself; keyPressEvent looks for it
            // to find the button that Enter presses.
            button->setDefault(def.kind == Kind::DefaultButton);
            made = button;
            break;
        }
        case Kind::Check:
            made = new QCheckBox(shown(def.caption), this);
            break;
        }
        // A drop-down keeps the height of its edit field; the list height is the popup's.
        const int height = def.kind == Kind::List || def.kind == Kind::Combo ? 13 : def.height;
        made->setGeometry(px(def.x), py(def.y), px(def.width), py(height));
        const bool rightAligned =
            std::find(std::begin(SearchBar::kRightAlignedButtons), std::end(SearchBar::kRightAlignedButtons),
                      def.id) != std::end(SearchBar::kRightAlignedButtons);
        // Keeps the geometry as built, so that fitTexts can start from it on every call. The row
        // is an integer division: y 4 and 6 give row 0, 20 and 22 row 1, 42 row 2, 60 and 62 row
        // 3, so a label and its field share a row despite slightly different tops.
        m_placed.push_back({made, made->geometry(), def.y / kSearchBarRowUnits, rightAligned});
        if (def.kind == Kind::Place)
            made->hide();
        // Labels with id 0 stay out of m_controls and are neither read nor written, but they are
        // in m_placed and still move with their row.
        if (def.id != 0) {
            made->setObjectName(QString::number(def.id));
            m_controls[def.id] = made;
        }
    }
    // The signals are not connected yet, so filling the list calls no handler. writeFrom later
    // sets just the index and relies on these entries staying.
    auto* dateKind = control<QComboBox>(SearchBar::kDateKind);
    for (const char* item : kDateKinds)
        dateKind->addItem(shown(item));
    fitTexts();
}

// Widens controls whose text does not fit and pushes the rest of their row to the right. It starts
// from the geometry as built, not from the current one, so repeated calls do not add up their
// shifts.
void SearchBarForm::fitTexts() {
    std::vector<const Placed*> order;
    for (const Placed& placed : m_placed)
        order.push_back(&placed);
    // Shifts accumulate from left to right, so the controls must be visited in that order within a
    // row. The stable sort keeps the table order for controls with the same left edge.
    std::stable_sort(order.begin(), order.end(), [](const Placed* a, const Placed* b) {
        return a->row != b->row ? a->row < b->row : a->place.left() < b->place.left();
    });
    // Per row: how far its controls moved right, where its left-placed controls end and what
    // its right-aligned buttons take.
    std::map<int, int> shift, end, rightAligned;
    // No control starts at -1, so the first one opens a new group and takes its row's shift.
    int groupLeft = -1;
    int groupShift = 0;
    const QString modalityPlace = QString::number(SearchBar::kModalityPlace);
    for (const Placed* placed : order) {
        QWidget& widget = *placed->widget;
        // The modality boxes' place stretches with the bar (SearchBar::layoutControls).
        if (widget.objectName() == modalityPlace)
            continue;
        // A control never gets narrower than in the template, even when its text needs less.
        const int width = std::max(placed->place.width(), platform::ui::neededWidth(widget));
        if (placed->rightAligned) {
            // The bar's layout places these; here they only widen.
            widget.resize(width, widget.height());
            // A hidden button takes no room in the row, so it must not add to the needed width.
            if (!widget.isHidden())
                rightAligned[placed->row] += width + kSearchBarButtonGap;
            continue;
        }
        // Controls sharing a place (a value edit and its list) move together.
        if (placed->place.left() != groupLeft) {
            groupLeft = placed->place.left();
            groupShift = shift[placed->row];
        }
        widget.setGeometry(placed->place.left() + groupShift, widget.y(), width, widget.height());
        // A label of width 40 that needs 55 sets the shift to 15, so the next control moves from
        // 60 to 75; if that one needs 10 more, the shift becomes 25. The maximum lets the wider of
        // two controls sharing a place decide.
        shift[placed->row] = std::max(shift[placed->row], groupShift + width - placed->place.width());
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge
        // behind it.
        end[placed->row] = std::max(end[placed->row], widget.geometry().right() + 1);
    }
    // The widest row decides. A row ending at 300 with margin 6 and two visible right-aligned
    // buttons of 80 and 60 needs 300 + 6 + 84 + 64 = 454, the gap of 4 being counted with each
    // button.
    int needed = m_templateWidth;
    for (const auto& [row, right] : end)
        needed = std::max(needed, right + m_margin + rightAligned[row]);
    // Grows the bar but never shrinks it, so a width the window has already given it stays.
    if (needed > width())
        resize(needed, height());
}

// The lambdas test the callbacks when a signal arrives, not here, so the owner can set them after
// construction and may leave some unset.
void SearchBarForm::connectControls() {
    for (const auto& [id, widget] : m_controls) {
        // A structured binding cannot be captured by a lambda before C++20, so the id is copied
        // into a plain variable first.
        const int controlId = id;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            connect(button, &QPushButton::clicked, this, [this, controlId] {
                if (onButton)
                    onButton(controlId);
            });
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            // clicked comes from the user and not from setChecked, so writeFrom can set the box
            // without calling the handler and no m_writing test is needed.
            connect(check, &QCheckBox::clicked, this, [this] {
                if (onKeyImageNoteChecked)
                    onKeyImageNoteChecked();
            });
        } else if (keyIndexOf(id) >= 0) {
            connect(controlOfKind<QComboBox>(widget, id), &QComboBox::currentIndexChanged, this,
                    [this, controlId] {
                        // Refilling the list in writeFrom changes its index several times; without
                        // this test each change would reach the owner as a newly chosen key.
                        if (!m_writing && onExtraKeyChanged)
                            onExtraKeyChanged(keyIndexOf(controlId));
                    });
        } else if (id == SearchBar::kDateKind) {
            connect(controlOfKind<QComboBox>(widget, id), &QComboBox::currentIndexChanged, this, [this] {
                if (!m_writing && onDateKindChanged)
                    onDateKindChanged();
            });
        }
    }
}

// Replaces the texts, the hidden and disabled sets and the selections, but leaves items, keyItems
// and focus alone. keyItems is an input here: it must be the rows last written to the key lists,
// or an index would point at a different key.
void SearchBarForm::readInto(SearchBarFields& fields) const {
    fields.texts.clear();
    fields.hidden.clear();
    fields.disabled.clear();
    for (const auto& [id, widget] : m_controls) {
        std::string text;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = std8(edit->text());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = std8(combo->currentText());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = std8(button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = std8(label->text());
        // Stored even when the text is empty, because SearchBarFields::exists() tests for the
        // entry and not for its content.
        fields.texts[id] = text;
        // isHidden reports the control's own flag. isVisible would also be false for shown
        // controls while the bar itself is not on screen, and the record would then hide them.
        if (widget->isHidden())
            fields.hidden.insert(id);
        if (!widget->isEnabled())
            fields.disabled.insert(id);
        const QRect geometry = widget->geometry();
        // The record's right and bottom lie one past the last pixel: a control at left 10 with
        // width 30 has QRect::right() 39 and is stored as 40, so right minus left gives the width
        // again.
        fields.rects[id] = {geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
        if (const int index = keyIndexOf(id); index >= 0) {
            const auto* list = controlOfKind<QComboBox>(widget, id);
            const auto& rows = fields.keyItems.at(static_cast<std::size_t>(index));
            // The index is -1 when nothing is chosen, which becomes a null key in the record.
            const int chosen = list->currentIndex();
            fields.extraKeys.at(static_cast<std::size_t>(index)) =
                chosen >= 0 && static_cast<std::size_t>(chosen) < rows.size()
                    ? rows[static_cast<std::size_t>(chosen)]
                    : nullptr;
        }
    }
    if (auto* dateKind = qobject_cast<QComboBox*>(control(SearchBar::kDateKind)))
        fields.dateKindSelection = dateKind->currentIndex();
    // The cast of a null control gives null, so the template without the key-image row reads as
    // unchecked.
    auto* keyImageNote = qobject_cast<QCheckBox*>(control(SearchBar::kKeyImageNote));
    fields.keyImageNoteChecked = keyImageNote != nullptr && keyImageNote->isChecked();
}

// Puts the whole record into the widgets. A missing text empties an edit or combo field but leaves
// a button's caption as it is, and labels are not written.
void SearchBarForm::writeFrom(const SearchBarFields& fields) {
    m_writing = true;
    for (const auto& [id, widget] : m_controls) {
        const auto text = fields.texts.find(id);
        const int keyIndex = keyIndexOf(id);
        // The key lists and the date kind list are combo boxes too, so they must be handled before
        // the general combo branch, which would treat them as editable text.
        if (keyIndex >= 0) {
            auto* list = controlOfKind<QComboBox>(widget, id);
            const auto& rows = fields.keyItems.at(static_cast<std::size_t>(keyIndex));
            list->clear();
            int chosen = -1;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                list->addItem(qt(rows[i]->label));
                // Compares addresses, not names: the chosen key must be one of the row objects in
                // keyItems, otherwise the list ends up without a selection.
                if (rows[i] == fields.extraKeys.at(static_cast<std::size_t>(keyIndex)))
                    chosen = static_cast<int>(i);
            }
            // Qt selects the first entry when an empty list is filled, so the index is set after
            // the loop, and -1 removes that selection.
            list->setCurrentIndex(chosen);
        } else if (id == SearchBar::kDateKind) {
            controlOfKind<QComboBox>(widget, id)->setCurrentIndex(fields.dateKindSelection);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A combo without an entry in items keeps the list it already has; an empty entry
            // clears it.
            if (const auto items = fields.items.find(id); items != fields.items.end()) {
                combo->clear();
                for (const std::string& item : items->second)
                    combo->addItem(qt(item));
            }
            // Must follow the refill, since clearing and adding entries also changes the edit
            // field's text.
            combo->setEditText(text != fields.texts.end() ? qt(text->second) : QString());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(text != fields.texts.end() ? qt(text->second) : QString());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (text != fields.texts.end())
                button->setText(qt(text->second));
        }
        widget->setHidden(fields.hidden.count(id) != 0);
        widget->setEnabled(fields.disabled.count(id) == 0);
    }
    if (auto* keyImageNote = qobject_cast<QCheckBox*>(control(SearchBar::kKeyImageNote)))
        keyImageNote->setChecked(fields.keyImageNoteChecked);
    if (QWidget* focused = control(fields.focus))
        focused->setFocus();
    m_writing = false;
    // The day buttons learn their captions here.
    fitTexts();
}

// Moves and sizes controls without touching texts or states, and skips ids that have no control.
// The edges are exclusive, so left 10 and right 40 give a width of 30.
void SearchBarForm::placeFrom(const SearchBarFields& fields) {
    for (const auto& [id, rect] : fields.rects) {
        if (QWidget* widget = control(id))
            widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
}

void SearchBarForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The bar is no dialog: the fields pass Enter up, and the bar presses its default button.
        for (const auto& [id, widget] : m_controls) {
            auto* button = qobject_cast<QPushButton*>(widget);
            // A hidden or disabled default button is not pressed; the key then goes on to
            // QWidget's handling, like any other key.
            if (button != nullptr && button->isDefault() && button->isVisible() && button->isEnabled()) {
                // click() emits the same signal as the mouse, so Enter reaches the owner through
                // onButton with the button's id.
                button->click();
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

// Passes on the new client width, from which the owner lays out the stretching and right-aligned
// controls.
void SearchBarForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResized)
        onResized(event->size().width());
}

/*
 * Edits the study list's colours and its colour conditions in memory and exchanges them with the
 * settings store. load copies the stored colours into the button states and the conditions into
 * m_conditions, and save writes both back. In between, a row's current colours live in its two
 * buttons while its condition lives in the list, so code that moves a row has to move both.
 * onCommand routes a click to the method for that control, and a method that changes something
 * marks the page modified.
 */
#include "dialogs/ConfigColorPage.h"

#include <QWidget>
#include <string>
#include <utility>

#include "controls/CButtonEx.h"
#include "core/settings/IniFile.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/EditListCondDlg.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyColorCondition.h"
#include "records/conditions/StudyColorConditionList.h"

namespace dialogs {

namespace {

using platform::gfx::ColorRef;
using platform::gfx::makeRgb;

constexpr char kSearch[] = "SEARCH";
constexpr char kConditionPrefix[] = "LISTCOLOR";

/// The five list colours: button, key in [SEARCH], default.
constexpr struct {
    int id;
    const char* key;
    ColorRef byDefault;
} kListColors[] = {
    {ConfigColorPage::kBack, "LISTCOLOR:BACK", makeRgb(255, 255, 255)},
    {ConfigColorPage::kBackOdd, "LISTCOLOR:BACKODD", makeRgb(230, 230, 230)},
    {ConfigColorPage::kBackSelected, "LISTCOLOR:BACKSEL", makeRgb(10, 36, 100)},
    {ConfigColorPage::kText, "LISTCOLOR:TEXT", makeRgb(0, 0, 0)},
    {ConfigColorPage::kTextSelected, "LISTCOLOR:TEXTSEL", makeRgb(255, 255, 255)},
};

// Each entry follows the member order of Row: text, back, summary, edit, exchange. The ids follow
// no fixed step (the sixth row's background button is 2201, between ids of the first), so look
// them up here and don't compute them from the row number.
constexpr ConfigColorPage::Row kRowTable[ConfigColorPage::kRows] = {
    {2203, 2200, 2242, 2202, 2254}, {2206, 2205, 2243, 2204, 2256}, {2209, 2208, 2244, 2207, 2257},
    {2212, 2211, 2245, 2210, 2258}, {2215, 2214, 2246, 2213, 2259}, {2217, 2201, 2247, 2216, 2260},
    {2220, 2219, 2248, 2218, 2261}, {2223, 2222, 2249, 2221, 2262}, {2226, 2225, 2250, 2224, 2263},
    {2229, 2228, 2251, 2227, 2264}, {2232, 2231, 2252, 2230, 2265}, {2235, 2234, 2253, 2233, 0},
};

const char* const kRowLabels[ConfigColorPage::kRows] = {"①", "②", "③", "④", "⑤", "⑥",
                                                        "⑦", "⑧", "⑨", "⑩", "⑪", "⑫"};
constexpr int kFirstRowTop = 62;
constexpr int kRowPitch = 15;

// Rows count from 0 and sections from 1: row 0 is "LISTCOLOR:1", row 11 is "LISTCOLOR:12".
std::string sectionOf(int index) {
    return std::string(kConditionPrefix) + ":" + std::to_string(index + 1);
}

/// The button's colour written as a colour, or the empty text when it has none.
void writeColor(IniFile& store, const std::string& section, const char* key, const ControlState& button) {
    // checked means "has a colour". color keeps its last value when the button is switched off, so
    // it can't tell by itself whether a colour is set.
    if (button.checked)
        store.setColor(section, key, button.color);
    else
        store.setValue(section, key, "");
}

} // namespace

const ConfigColorPage::Row& ConfigColorPage::row(int index) {
    return kRowTable[index];
}

const DialogTemplate& ConfigColorPage::resource() {
    // Built once, on the first call. The fixed controls are listed first, then the loop adds those
    // of the condition rows from kRowTable.
    static const DialogTemplate page = [] {
        DialogTemplate made{kTemplate, "", 263, 252, false, {}};
        made.controls = {
            {-1, ControlKind::Label, "文字", 58, 4, 24, 8},
            {-1, ControlKind::Label, "背景", 86, 4, 24, 8},
            {-1, ControlKind::Label, "(奇数行)", 114, 4, 36, 8},
            {-1, ControlKind::Label, "基本色", 8, 16, 44, 8},
            {kText, ControlKind::ColorButton, "", 58, 14, 24, 12},
            {kBack, ControlKind::ColorButton, "", 86, 14, 24, 12},
            {kBackOdd, ControlKind::ColorButton, "", 114, 14, 24, 12},
            {-1, ControlKind::Label, "選択行", 8, 32, 44, 8},
            {kTextSelected, ControlKind::ColorButton, "", 58, 30, 24, 12},
            {kBackSelected, ControlKind::ColorButton, "", 86, 30, 24, 12},
            {kUnifyText, ControlKind::Button, "文字色を統一", 160, 14, 90, 12},
            {kUnifyBack, ControlKind::Button, "背景色を統一", 160, 30, 90, 12},
            {-1, ControlKind::Label, "表示色を変更する条件", 8, 50, 120, 8},
        };
        for (int index = 0; index < kRows; ++index) {
            const Row& ids = kRowTable[index];
            // Row 0 starts at 62 and row 11 at 62 + 11 * 15 = 227; with a height of 12 it ends at
            // 239, inside the page height of 252. Another row would start at 242 and no longer
            // fit.
            const int y = kFirstRowTop + index * kRowPitch;
            made.controls.push_back({-1, ControlKind::Label, kRowLabels[index], 8, y + 2, 12, 8});
            made.controls.push_back({ids.text, ControlKind::ColorButton, "", 22, y, 20, 12});
            made.controls.push_back({ids.back, ControlKind::ColorButton, "", 44, y, 20, 12});
            made.controls.push_back({ids.summary, ControlKind::Label, "", 68, y + 2, 134, 8});
            made.controls.push_back({ids.edit, ControlKind::Button, "編集", 204, y, 34, 12});
            // The exchange button sits halfway between its row and the next.
            if (ids.exchange != 0)
                made.controls.push_back({ids.exchange, ControlKind::Button, "⇅", 242, y + 7, 14, 14});
        }
        return made;
    }();
    return page;
}

// A list object exists from construction on, so conditions() has something to dereference before
// the first load replaces it.
ConfigColorPage::ConfigColorPage(ConfigDlg& host, int tabId)
    : ConfigPage(resource(), host, tabId), m_conditions(std::make_unique<StudyColorConditionList>()) {
    chooseColor = [this](int id, ColorRef& color) {
        // The button widget is found by its object name, which is the control id as decimal text.
        // Without a window or such a widget the result is false, which the callers treat as a
        // cancelled choice.
        auto* button = window != nullptr ? window->findChild<ColorSelBtn*>(QString::number(id)) : nullptr;
        if (button == nullptr)
            return false;
        // The widget takes the caller's colour first, so its chooser starts from the colour held
        // in the control state. color is written only after a confirmed choice.
        button->setColor(color, false);
        if (!button->chooseColor())
            return false;
        color = button->color();
        return true;
    };
}

ConfigColorPage::~ConfigColorPage() = default;

bool ConfigColorPage::load(IniFile* store) {
    if (store == nullptr)
        return ConfigPage::load(store);
    for (const auto& list : kListColors) {
        ControlState* button = controls.find(list.id);
        button->color = store->getColor(kSearch, list.key, list.byDefault);
        // A base colour can't be absent, so its button is always on; only the row buttons use
        // checked as a real choice.
        button->checked = true;
    }
    m_conditions = std::make_unique<StudyColorConditionList>();
    m_conditions->loadIni(false, *store, kConditionPrefix, kRows);
    for (int index = 0; index < kRows; ++index) {
        // Every row from 0 to 11 is dereferenced without a check, so loadIni has to leave at least
        // kRows entries in the list.
        const StudyColorCondition& condition = *(*m_conditions)[static_cast<std::size_t>(index)];
        ControlState* back = controls.find(kRowTable[index].back);
        back->color = condition.backColor;
        back->checked = condition.hasBackColor;
        ControlState* text = controls.find(kRowTable[index].text);
        text->color = condition.textColor;
        text->checked = condition.hasTextColor;
        showRow(index);
    }
    return ConfigPage::load(store);
}

bool ConfigColorPage::save(IniFile* store) {
    if (store == nullptr)
        return ConfigPage::save(store);
    for (const auto& list : kListColors)
        store->setColor(kSearch, list.key, controls.find(list.id)->color);
    for (int index = 0; index < kRows; ++index) {
        const std::string section = sectionOf(index);
        // The old section goes first, so a condition that is no longer valid leaves no keys
        // behind, and a valid one is written into an emptied section.
        store->removeSection(section, false);
        const StudyColorCondition& condition = *(*m_conditions)[static_cast<std::size_t>(index)];
        if (!condition.isValid())
            continue;
        condition.saveIni(*store, section);
        // The colours come from the buttons because toggleRowColor and the unify methods change
        // only those, not the condition's own colour members. Writing them after saveIni lets them
        // win where both set the same key.
        writeColor(*store, section, "BACK", *controls.find(kRowTable[index].back));
        writeColor(*store, section, "TEXT", *controls.find(kRowTable[index].text));
    }
    return ConfigPage::save(store);
}

// Brings the summary and the enabled state in line with the condition. The buttons' colours are
// left alone, so a caller that changes those must set them itself.
void ConfigColorPage::showRow(int index) {
    const StudyColorCondition& condition = *(*m_conditions)[static_cast<std::size_t>(index)];
    const Row& ids = kRowTable[index];
    controls.setText(ids.summary, condition.getDisplayText());
    controls.enable(ids.back, condition.isValid());
    controls.enable(ids.text, condition.isValid());
}

void ConfigColorPage::chooseListColor(int id) {
    ControlState* button = controls.find(id);
    // A copy goes to the chooser, so a cancelled choice leaves the button's colour as it was.
    ColorRef color = button->color;
    if (!chooseColor || !chooseColor(id, color))
        return;
    button->color = color;
    setModified(true);
}

// A click on a button that has a colour removes it without asking; a click on one without opens
// the chooser. The removed colour stays in color as the next starting point: a red button clicked
// twice ends in a chooser that starts on red.
void ConfigColorPage::toggleRowColor(int id) {
    ControlState* button = controls.find(id);
    if (button->checked) {
        button->checked = false;
        setModified(true);
        return;
    }
    ColorRef color = button->color;
    if (!chooseColor || !chooseColor(id, color))
        return;
    button->color = color;
    button->checked = true;
    setModified(true);
}

void ConfigColorPage::unifyBackColors() {
    const ColorRef color = controls.find(kBack)->color;
    // Rows without a valid condition are coloured too, although their buttons are disabled. save
    // skips them as long as they stay invalid, but the colour is already there once such a row
    // gets a condition.
    for (const Row& ids : kRowTable) {
        ControlState* button = controls.find(ids.back);
        button->checked = true;
        button->color = color;
    }
    setModified(true);
}

void ConfigColorPage::unifyTextColors() {
    const ColorRef color = controls.find(kText)->color;
    for (const Row& ids : kRowTable) {
        ControlState* button = controls.find(ids.text);
        button->checked = true;
        button->color = color;
    }
    setModified(true);
}

void ConfigColorPage::editRow(int index) {
    // The editor is given the list's own entry. After OK the row is shown again because the
    // condition's text and its validity may have changed, and with them the summary and the
    // enabled buttons.
    EditListCondDlg editor(host().context(), *(*m_conditions)[static_cast<std::size_t>(index)]);
    if (host().runEditor(editor, *this) != platform::kIdOk)
        return;
    showRow(index);
    setModified(true);
}

void ConfigColorPage::exchangeRows(int index) {
    // The last row has no successor to exchange with, so 10 is the highest index accepted.
    if (index < 0 || index + 1 >= kRows)
        return;
    StudyColorCondition& first = *(*m_conditions)[static_cast<std::size_t>(index)];
    StudyColorCondition& second = *(*m_conditions)[static_cast<std::size_t>(index) + 1];
    // The two entries keep their places in the list and trade their contents, in part through
    // swapConditions and in part member by member. A new member of the condition that belongs to
    // the row has to be exchanged here as well.
    first.swapConditions(second);
    std::swap(first.dateTerm, second.dateTerm);
    std::swap(first.oneDay, second.oneDay);
    std::swap(first.backColor, second.backColor);
    std::swap(first.hasBackColor, second.hasBackColor);
    std::swap(first.textColor, second.textColor);
    std::swap(first.hasTextColor, second.hasTextColor);
    // The loop runs once for the background and once for the text button. They need their own
    // exchange because they may hold colours chosen since the last load, which the conditions
    // don't have.
    for (auto member : {&Row::back, &Row::text}) {
        ControlState* a = controls.find(kRowTable[index].*member);
        ControlState* b = controls.find(kRowTable[index + 1].*member);
        std::swap(a->color, b->color);
        std::swap(a->checked, b->checked);
    }
    showRow(index);
    showRow(index + 1);
    setModified(true);
}

void ConfigColorPage::onCommand(int id) {
    for (const auto& list : kListColors) {
        if (list.id == id) {
            chooseListColor(id);
            return;
        }
    }
    if (id == kUnifyBack) {
        unifyBackColors();
        return;
    }
    if (id == kUnifyText) {
        unifyTextColors();
        return;
    }
    for (int index = 0; index < kRows; ++index) {
        const Row& ids = kRowTable[index];
        // A match runs its action and reaches the return below; no match continues with the next
        // row. The last row's exchange id is 0, so a command 0 would end in exchangeRows(11),
        // which does nothing.
        if (id == ids.back || id == ids.text)
            toggleRowColor(id);
        else if (id == ids.edit)
            editRow(index);
        else if (id == ids.exchange)
            exchangeRows(index);
        else
            continue;
        return;
    }
}

} // namespace dialogs

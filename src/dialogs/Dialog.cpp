/*
 * Runs a dialog on the state of its controls alone. User actions enter through click, type, choose
 * and tick, which ignore disabled controls, change the state and only then call the handler, so a
 * handler finds the new state. command sorts ids into OK, Cancel and the rest.
 */
#include "dialogs/Dialog.h"

#include <algorithm>

#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

/// The character cell of a dialog without a widget (the widget measures its font).
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;

// Counts characters, not bytes: UTF-8 continuation bytes add no column, so 日本 measures 12 x 13
// pixels. An empty text is still one line high.
std::pair<int, int> measureInCells(const std::string& text) {
    int widest = 0;
    int lines = 1;
    int column = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            ++lines;
            column = 0;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            widest = std::max(widest, ++column);
        }
    }
    return {widest * kCellWidth, lines * kCellHeight};
}

} // namespace

// m_template is declared after caption and controls, so it takes the parameter over only when both
// have read it. Declared earlier, it would leave them an emptied template.
Dialog::Dialog(DialogTemplate dialogTemplate)
    : caption(dialogTemplate.caption), controls(dialogTemplate), measureText(measureInCells),
      m_template(std::move(dialogTemplate)) {
    // Without a widget the dialog and its controls have the template's places, in the cell above.
    clientWidth = m_template.width * kCellWidth / 4;
    // A template unit is a quarter of the cell's width and an eighth of its height, rounded down:
    // 263 x 252 units give 394 x 409 pixels.
    clientHeight = m_template.height * kCellHeight / 8;
    windowRect = {0, 0, clientWidth, clientHeight};
    for (const ControlDef& def : m_template.controls)
        controls.setRect(def.id,
                         {def.x * kCellWidth / 4, def.y * kCellHeight / 8,
                          (def.x + def.width) * kCellWidth / 4, (def.y + def.height) * kCellHeight / 8});
}

Dialog::~Dialog() = default;

void Dialog::command(int id) {
    if (id == platform::kIdOk)
        onOK();
    else if (id == platform::kIdCancel)
        onCancel();
    else
        onCommand(id);
}

std::vector<int> Dialog::radioGroupOf(int id) const {
    const ControlDef* own = m_template.find(id);
    if (own == nullptr || own->kind != ControlKind::Radio)
        return {};
    std::vector<int> group;
    // Radios with a group number belong together wherever they stand in the template.
    if (own->radioGroup != 0) {
        for (const ControlDef& def : m_template.controls)
            if (def.kind == ControlKind::Radio && def.radioGroup == own->radioGroup)
                group.push_back(def.id);
        return group;
    }
    // Without a number the group is the unbroken run of such radios around this one. Another
    // control clears a run collected before the radio is found and ends the search after it.
    bool found = false;
    for (const ControlDef& def : m_template.controls) {
        if (def.kind != ControlKind::Radio || def.radioGroup != 0) {
            if (found)
                break;
            group.clear();
            continue;
        }
        group.push_back(def.id);
        found = found || def.id == id;
    }
    return group;
}

void Dialog::click(int id) {
    ControlState* state = controls.find(id);
    if (state == nullptr || !state->enabled || !state->visible)
        return;
    if (state->kind == ControlKind::Check && state->threeState) {
        // An automatic three-state box goes unchecked, checked, undecided, unchecked.
        const bool wasChecked = state->checked;
        // Works from the saved old value, because checked is overwritten before indeterminate is
        // set.
        state->checked = !wasChecked && !state->indeterminate;
        state->indeterminate = wasChecked;
    } else if (state->kind == ControlKind::Check) {
        state->checked = !state->checked;
    } else if (state->kind == ControlKind::Radio) {
        for (int other : radioGroupOf(id))
            controls.setChecked(other, other == id);
    }
    command(id);
}

bool Dialog::type(int id, const std::string& text) {
    if (!controls.isEnabled(id) || !controls.typeText(id, text))
        return false;
    onEditChange(id);
    return true;
}

void Dialog::choose(int id, int index) {
    if (!controls.isEnabled(id) || !controls.select(id, index))
        return;
    onSelChange(id);
}

void Dialog::tick(int id, int index, bool checked) {
    // A row that already has the wanted tick causes no notification.
    if (!controls.isEnabled(id) || controls.isItemChecked(id, index) == checked)
        return;
    if (controls.setItemChecked(id, index, checked))
        onItemCheck(id, index);
}

void Dialog::endDialog(int result) {
    // Only records the end and the result; the handler that called this runs on to its own end.
    m_ended = true;
    m_result = result;
}

int Dialog::message(unsigned id, unsigned style) const {
    return platform::messageBox(util::getMessage(id), {}, style);
}

} // namespace dialogs

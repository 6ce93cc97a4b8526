/*
 * Keeps what a dialog's controls show in a map by id, so that dialog code can run with no window
 * present. The constructor fills the map from the template, and the accessors look a control up
 * through find, giving a neutral value or false when the id is missing. Nothing here tells a
 * widget of a change: the new state becomes visible when DialogWidget next pushes it, and user
 * input arrives when it pulls.
 */
#include "dialogs/DialogControls.h"

#include "controls/CheckText.h"

namespace dialogs {

namespace {

// items() returns a reference, so a missing control needs an empty list that outlives the call.
const std::vector<std::string> kNoItems;

bool validIndex(const ControlState& state, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < state.items.size();
}

} // namespace

// Definitions sharing an id share one state, and the later one overwrites kind, format, length and
// style.
DialogControls::DialogControls(const DialogTemplate& dialogTemplate) {
    for (const ControlDef& def : dialogTemplate.controls) {
        if (def.id <= 0)
            continue;
        ControlState& state = m_controls[def.id];
        state.kind = def.kind;
        state.format = def.format;
        state.maxLength = def.maxLength;
        state.style = def.style;
        // Edits and combos start empty because their text is the user's input, not a caption.
        if (def.kind != ControlKind::Edit && def.kind != ControlKind::Combo)
            state.text = def.caption;
        state.visible = def.kind != ControlKind::Place;
    }
}

ControlState* DialogControls::find(int id) {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? &found->second : nullptr;
}

const ControlState* DialogControls::find(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? &found->second : nullptr;
}

std::string DialogControls::text(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->text : std::string();
}

// Takes the text as it is, without the format check that typeText makes.
bool DialogControls::setText(int id, const std::string& text) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->text = text;
    return true;
}

bool DialogControls::typeText(int id, const std::string& text) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    // The check sees the whole new text, not the single character typed, so a refused change
    // leaves the old text complete.
    const CheckText format(state->format.c_str(), state->maxLength);
    if (!format.check(text))
        return false;
    state->text = text;
    return true;
}

int DialogControls::getInt(int id, int defaultValue) const {
    const ControlState* state = find(id);
    if (state == nullptr)
        return defaultValue;
    const CheckText format(state->format.c_str(), state->maxLength);
    int value = 0;
    return format.getValue(state->text.c_str(), &value) ? value : defaultValue;
}

bool DialogControls::isChecked(int id) const {
    const ControlState* state = find(id);
    return state != nullptr && state->checked;
}

bool DialogControls::setChecked(int id, bool checked) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->checked = checked;
    return true;
}

// The first checked id wins, and an id without a control counts as unchecked.
int DialogControls::radioIndex(const std::vector<int>& group) const {
    for (std::size_t i = 0; i < group.size(); ++i)
        if (isChecked(group[i]))
            return static_cast<int>(i);
    return -1;
}

// An index outside the group, such as -1, clears every radio in it.
void DialogControls::checkRadio(const std::vector<int>& group, int index) {
    for (std::size_t i = 0; i < group.size(); ++i)
        setChecked(group[i], static_cast<int>(i) == index);
}

bool DialogControls::isEnabled(int id) const {
    const ControlState* state = find(id);
    return state != nullptr && state->enabled;
}

bool DialogControls::enable(int id, bool enabled) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->enabled = enabled;
    return true;
}

bool DialogControls::isVisible(int id) const {
    const ControlState* state = find(id);
    return state != nullptr && state->visible;
}

bool DialogControls::show(int id, bool visible) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->visible = visible;
    return true;
}

const std::vector<std::string>& DialogControls::items(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->items : kNoItems;
}

void DialogControls::clearItems(int id) {
    if (ControlState* state = find(id)) {
        // The three are reset together, since a selection or tick left behind would refer to a row
        // that is gone. A combo's text stays.
        state->items.clear();
        state->itemChecks.clear();
        state->selection = -1;
    }
}

int DialogControls::addItem(int id, const std::string& text, bool checked) {
    ControlState* state = find(id);
    if (state == nullptr)
        return -1;
    // Rows and ticks grow in step; isItemChecked and setItemChecked test an index against the rows
    // alone and then use it on the ticks.
    state->items.push_back(text);
    state->itemChecks.push_back(checked);
    return static_cast<int>(state->items.size()) - 1;
}

int DialogControls::selection(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->selection : -1;
}

// An index out of range deselects. With three rows, select(id, 7) stores -1 and answers false,
// while select(id, -1) stores -1 and answers true, because the answer compares the stored row with
// the requested one.
bool DialogControls::select(int id, int index) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->selection = validIndex(*state, index) ? index : -1;
    // A combo's edit field follows its row and is emptied when none is chosen; a drop-down list
    // keeps its text untouched.
    if (state->kind == ControlKind::Combo)
        state->text = state->selection >= 0 ? state->items[static_cast<std::size_t>(index)] : std::string();
    return state->selection == index;
}

bool DialogControls::isItemChecked(int id, int index) const {
    const ControlState* state = find(id);
    return state != nullptr && validIndex(*state, index) &&
           state->itemChecks[static_cast<std::size_t>(index)];
}

bool DialogControls::setItemChecked(int id, int index, bool checked) {
    ControlState* state = find(id);
    if (state == nullptr || !validIndex(*state, index))
        return false;
    state->itemChecks[static_cast<std::size_t>(index)] = checked;
    return true;
}

int DialogControls::date(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->date : 0;
}

// The number is stored unchecked; the picker decides on showing it whether it is a real day.
bool DialogControls::setDate(int id, int yyyymmdd) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->date = yyyymmdd;
    return true;
}

// The empty value is -1 here, because 0 is midnight, whereas a date can use 0.
int DialogControls::time(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->time : -1;
}

bool DialogControls::setTime(int id, int hhmmss) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->time = hhmmss;
    return true;
}

platform::gfx::RECT DialogControls::rect(int id) const {
    const ControlState* state = find(id);
    return state != nullptr ? state->rect : platform::gfx::RECT{};
}

bool DialogControls::setRect(int id, const platform::gfx::RECT& rect) {
    ControlState* state = find(id);
    if (state == nullptr)
        return false;
    state->rect = rect;
    return true;
}

} // namespace dialogs
